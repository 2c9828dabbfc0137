/*
 * Supplies the choices the selector shows: the presenters are put together from the current
 * settings at each call, while the voice keys are one list built on first use.
 */
#include "app/creation/avatar_item.h"

#include "app/core/app_settings.h"

namespace quorlen::app {

std::vector<AvatarItem> AvatarItem::presets() {
  const AppSettings& settings = AppSettings::current();
  // The selector compares gender with the exact text "Feminino"; any other spelling would be
  // labelled as male.
  return {
      {settings.presenter1Id, settings.presenter1Name, "Feminino", "Apresentadora executiva formal",
       "face-smile-big-symbolic"},
      {settings.presenter2Id, settings.presenter2Name, "Masculino", "Locutor dinâmico e comercial",
       "face-plain-symbolic"},
      {settings.presenter3Id, settings.presenter3Name, "Feminino", "Líder empática e de T&D",
       "avatar-default-symbolic"},
      {settings.presenter4Id, settings.presenter4Name, "Masculino", "Instrutor técnico especializado",
       "applications-engineering-symbolic"},
  };
}

const std::vector<std::string>& AvatarItem::voiceStyles() {
  static const std::vector<std::string> keys = {"Formal", "Animado", "Técnico", "Empático"};
  return keys;
}

}  // namespace quorlen::app
