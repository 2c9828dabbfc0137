/*
 * Supplies the texts of the sign-in page in four languages without going through the localization
 * tables. The constructor settles on one language, and each text method hands its four wordings to
 * pick(), which returns the one that matches. Adding a language therefore means a new parameter
 * and case in pick() and a new wording in every call.
 */
#include "app/account/l10n_fallback.h"

namespace quorlen::app {

// Without localizations the texts are Portuguese, whereas pick() itself falls back to English.
L10nFallback::L10nFallback(const AppLocalizations* l10n)
    : language_(l10n ? l10n->language() : AppLocalizations::Language::Pt) {}

// The wordings go by position: pt, en, es, fr, which is not the order of the cases below. All four
// have the same type, so two swapped arguments compile and merely show the wrong language. For Es
// the third one is returned.
std::string L10nFallback::pick(const char* pt, const char* en, const char* es, const char* fr) const {
  switch (language_) {
    case AppLocalizations::Language::Pt:
      return pt;
    case AppLocalizations::Language::Es:
      return es;
    case AppLocalizations::Language::Fr:
      return fr;
    case AppLocalizations::Language::En:
      // English leaves the switch and shares the final return with values outside the enumeration.
      // Having no default case lets the compiler warn when a new enumerator is not handled.
      break;
  }
  return en;
}

// The accented letters are plain string literals, so this source has to stay UTF-8, the encoding
// GTK expects. The space before the French exclamation mark is normal French typography.
std::string L10nFallback::welcomeTitle() const { return pick("Bem-vindo!", "Welcome!", "¡Bienvenido!", "Bienvenue !"); }

std::string L10nFallback::loginSub() const {
  return pick("Faça login para continuar", "Log in to continue", "Inicie sesión para continuar",
              "Connectez-vous pour continuer");
}

std::string L10nFallback::emailLabel() const { return pick("E-mail", "Email", "Correo electrónico", "E-mail"); }

std::string L10nFallback::passwordLabel() const { return pick("Senha", "Password", "Contraseña", "Mot de passe"); }

std::string L10nFallback::loginBtn() const { return pick("ENTRAR", "LOG IN", "INICIAR SESIÓN", "SE CONNECTER"); }

std::string L10nFallback::ssoBtn() const {
  return pick("LOGIN CORPORATIVO (SSO)", "CORPORATE LOGIN (SSO)", "INICIO DE SESIÓN CORPORATIVO (SSO)",
              "CONNEXION D'ENTREPRISE (SSO)");
}

std::string L10nFallback::offlineLibrary() const {
  return pick("Biblioteca Offline", "Offline Library", "Biblioteca Offline", "Bibliothèque Hors-ligne");
}

// Every wording ends with a space that separates it from whatever is shown right after it;
// trimming it would join the two.
std::string L10nFallback::noAccountYet() const {
  return pick("Ainda não tem conta? ", "Don't have an account yet? ", "¿Aún no tienes cuenta? ",
              "Vous n'avez pas encore de compte ? ");
}

std::string L10nFallback::registerBtn() const { return pick("Cadastre-se", "Register", "Regístrate", "S'inscrire"); }

std::string L10nFallback::selectLanguage() const {
  return pick("Selecionar Idioma", "Select Language", "Seleccionar Idioma", "Choisir la langue");
}

std::string L10nFallback::back() const { return pick("Voltar", "Back", "Volver", "Retour"); }

std::string L10nFallback::emailEmptyErr() const {
  return pick("Por favor, insira o e-mail", "Please enter your email", "Por favor, introduzca el correo electrónico",
              "Veuillez saisir votre e-mail");
}

// The 15 minutes are part of the wording, not read from a setting, so another waiting time has to
// be written into all four texts.
std::string L10nFallback::loginRateLimitErr() const {
  return pick("Muitas tentativas incorretas. Por segurança, tente novamente em 15 minutos.",
              "Too many failed login attempts. For security reasons, please try again in 15 minutes.",
              "Demasiados intentos fallidos. Por seguridad, inténtelo de nuevo en 15 minutos.",
              "Trop de tentatives de connexion échouées. Par sécurité, veuillez réessayer dans 15 minutes.");
}

std::string L10nFallback::loginFailErr() const {
  return pick("Falha no login.", "Login failed.", "Fallo en el inicio de sesión.", "Échec de la connexion.");
}

std::string L10nFallback::connErr() const {
  return pick("Erro de conexão com o servidor.", "Server connection error.", "Error de conexión con el servidor.",
              "Erreur de connexion au serveur.");
}

std::string L10nFallback::corporateEmailErr() const {
  return pick("Por favor, informe seu e-mail corporativo para identificar sua empresa.",
              "Please enter your corporate email to identify your company.",
              "Por favor, introduzca su correo electrónico corporativo para identificar a su empresa.",
              "Veuillez saisir votre e-mail professionnel pour identifier votre entreprise.");
}

std::string L10nFallback::ssoDisabledErr() const {
  return pick("Sua empresa não possui Single Sign-On (SSO) habilitado.",
              "Your company does not have Single Sign-On (SSO) enabled.",
              "Su empresa no tiene habilitado el Inicio de Sesión Único (SSO).",
              "Votre entreprise n'a pas activé l'authentification unique (SSO).");
}

// Only the prefix is translated; the description follows as received. In Spanish, "timeout" gives
// "Error de SSO: timeout", and an empty description leaves the bare prefix.
std::string L10nFallback::ssoErr(const std::string& description) const {
  return pick("Erro no SSO: ", "SSO Error: ", "Error de SSO: ", "Erreur SSO : ") + description;
}

}  // namespace quorlen::app
