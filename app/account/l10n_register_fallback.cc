#include "app/account/l10n_register_fallback.h"

namespace quorlen::app {

L10nRegisterFallback::L10nRegisterFallback(const AppLocalizations* l10n)
    : language_(l10n ? l10n->language() : AppLocalizations::Language::Pt), login_(l10n) {}

std::string L10nRegisterFallback::pick(const char* pt, const char* en, const char* es, const char* fr) const {
  switch (language_) {
    case AppLocalizations::Language::Pt:
      return pt;
    case AppLocalizations::Language::Es:
      return es;
    case AppLocalizations::Language::Fr:
      return fr;
    case AppLocalizations::Language::En:
      break;
  }
  return en;
}

std::string L10nRegisterFallback::registerTitle() const {
  return pick("Criar Conta", "Create Account", "Crear Cuenta", "Créer un compte");
}

std::string L10nRegisterFallback::registerSub() const {
  return pick("Junte-se à nossa comunidade", "Join our community", "Únete a nuestra comunidad",
              "Rejoignez notre communauté");
}

std::string L10nRegisterFallback::fullNameLabel() const {
  return pick("Nome Completo", "Full Name", "Nombre completo", "Nom complet");
}

std::string L10nRegisterFallback::usernameLabel() const {
  return pick("Usuário", "Username", "Usuario", "Nom d'utilisateur");
}

std::string L10nRegisterFallback::alreadyHaveAccount() const {
  return pick("Já tem uma conta? ", "Already have an account? ", "¿Ya tienes una cuenta? ",
              "Vous avez déjà un compte ? ");
}

std::string L10nRegisterFallback::loginBtnLink() const {
  return pick("Faça Login", "Log In", "Iniciar sesión", "Se connecter");
}

std::string L10nRegisterFallback::fillAllFieldsErr() const {
  return pick("Por favor, preencha todos os campos", "Please fill in all fields",
              "Por favor, complete todos los campos", "Veuillez remplir tous les champs");
}

std::string L10nRegisterFallback::accountCreatedSuccess() const {
  return pick("Conta criada! Faça login.", "Account created! Please log in.",
              "¡Cuenta creada! Por favor inicie sesión.", "Compte créé ! Veuillez vous connecter.");
}

}  // namespace quorlen::app
