/*
 * Gives the registration page its texts, each held as four fixed strings of which login_.pick()
 * returns the one for the page's language. The language is settled once, when login_ is
 * constructed, so an object made before a language change keeps giving the old one.
 */
#include "app/account/l10n_register_fallback.h"

namespace quorlen::app {

// The pointer goes straight to login_ and is not kept here, so one choice of language covers the
// shared texts and the page's own.
L10nRegisterFallback::L10nRegisterFallback(const AppLocalizations* l10n) : login_(l10n) {}

std::string L10nRegisterFallback::registerTitle() const {
  // The order is pick()'s: Portuguese, English, Spanish, French. Swapped strings would compile and
  // show the wrong language.
  return login_.pick("Criar Conta", "Create Account", "Crear Cuenta", "Créer un compte");
}

std::string L10nRegisterFallback::registerSub() const {
  return login_.pick("Junte-se à nossa comunidade", "Join our community", "Únete a nuestra comunidad",
                     "Rejoignez notre communauté");
}

std::string L10nRegisterFallback::fullNameLabel() const {
  return login_.pick("Nome Completo", "Full Name", "Nombre completo", "Nom complet");
}

std::string L10nRegisterFallback::usernameLabel() const {
  return login_.pick("Usuário", "Username", "Usuario", "Nom d'utilisateur");
}

std::string L10nRegisterFallback::alreadyHaveAccount() const {
  return login_.pick("Já tem uma conta? ", "Already have an account? ", "¿Ya tienes una cuenta? ",
                     "Vous avez déjà un compte ? ");
}

std::string L10nRegisterFallback::loginBtnLink() const {
  return login_.pick("Faça Login", "Log In", "Iniciar sesión", "Se connecter");
}

std::string L10nRegisterFallback::fillAllFieldsErr() const {
  return login_.pick("Por favor, preencha todos os campos", "Please fill in all fields",
                     "Por favor, complete todos los campos", "Veuillez remplir tous les champs");
}

std::string L10nRegisterFallback::accountCreatedSuccess() const {
  return login_.pick("Conta criada! Faça login.", "Account created! Please log in.",
                     "¡Cuenta creada! Por favor inicie sesión.", "Compte créé ! Veuillez vous connecter.");
}

}  // namespace quorlen::app
