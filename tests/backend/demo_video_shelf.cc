/*
 * Builds 24 video records for one tenant by pairing a fixed table of themes with figures worked
 * out from the row index. Nothing is random or kept between calls, so a tenant gets the same shelf
 * each time. A row's position decides its id, creator, likes, views and whether comments are open,
 * so reordering a table changes more than the order of the feed.
 */
#include "tests/backend/demo_video_shelf.h"

#include <array>

namespace quorlen::test {

namespace {

// Both fields point at string literals, which lets the tables be compile-time constants.
struct Theme {
  const char* title;
  const char* tag;
};

// The size is fixed at 24. A missing row would still compile but leave null pointers, which must
// not reach the std::string fields of ShelfVideo; an extra row would not compile.
constexpr std::array<Theme, 24> kSocial = {{
    {"Bolo de cenoura fofinho", "culinária"},
    {"Alongamento para quem trabalha sentado", "saúde"},
    {"Três dicas de fotografia com o celular", "fotografia"},
    {"Como organizar a semana em 10 minutos", "produtividade"},
    {"Horta em apartamento", "casa"},
    {"Primeiros passos no violão", "música"},
    {"Receita de pão de queijo mineiro", "culinária"},
    {"Meditação guiada de 5 minutos", "saúde"},
    {"Planilha de gastos do mês", "finanças"},
    {"Trilha na Serra da Mantiqueira", "viagem"},
    {"Limpando o teclado do notebook", "tecnologia"},
    {"Como escrever um bom e-mail", "trabalho"},
    {"Treino rápido sem equipamento", "saúde"},
    {"Café coado perfeito", "culinária"},
    {"Atalhos do teclado que economizam tempo", "tecnologia"},
    {"Dobrando camisetas em 2 segundos", "casa"},
    {"Vocabulário de inglês para reuniões", "idiomas"},
    {"Plantas que gostam de sombra", "casa"},
    {"Investir com pouco dinheiro", "finanças"},
    {"Desenho de observação para iniciantes", "arte"},
    {"Pipoca de panela sem queimar", "culinária"},
    {"Como preparar uma apresentação", "trabalho"},
    {"Mapa mental para estudar", "estudos"},
    {"Passeio de bicicleta pela orla", "viagem"},
}};

// The "Dica:" prefix of the last four rows is read by demoVideoShelf to mark them as learners'
// tips, so rewording it changes their kind as well as their title.
constexpr std::array<Theme, 24> kAcme = {{
    {"Atendimento ao cliente: primeiro contato", "vendas"},
    {"Prevenção de incêndio no escritório", "segurança"},
    {"Ergonomia na estação de trabalho", "segurança"},
    {"Negociação: lidando com objeções", "vendas"},
    {"Código de conduta da Acme", "compliance"},
    {"Proteção de dados pessoais (LGPD)", "compliance"},
    {"Feedback construtivo", "liderança"},
    {"Uso do CRM no dia a dia", "ferramentas"},
    {"Primeiros socorros básicos", "segurança"},
    {"Reuniões objetivas", "produtividade"},
    {"Apresentando a proposta comercial", "vendas"},
    {"Trabalho em altura: NR-35", "segurança"},
    {"Gestão do tempo para líderes", "liderança"},
    {"Phishing: como reconhecer", "compliance"},
    {"Pós-venda que fideliza", "vendas"},
    {"Canal de denúncias", "compliance"},
    {"Onboarding: benefícios", "onboarding"},
    {"Onboarding: ferramentas internas", "onboarding"},
    {"Metas e indicadores do trimestre", "vendas"},
    {"Delegação eficaz", "liderança"},
    {"Dica: atalho no CRM para follow-up", "ferramentas"},
    {"Dica: checklist antes da visita", "vendas"},
    {"Dica: pausa ativa de 2 minutos", "segurança"},
    {"Dica: resumo da reunião em 3 linhas", "produtividade"},
}};

constexpr std::array<Theme, 24> kChef = {{
    {"Massa fresca sem máquina", "receitas"},
    {"Cortes básicos de legumes", "técnicas"},
    {"Caldo de legumes caseiro", "receitas"},
    {"Ponto certo do arroz", "técnicas"},
    {"Nhoque de batata leve", "italiana"},
    {"Temperando ferro fundido", "técnicas"},
    {"Molho bechamel sem grumos", "receitas"},
    {"Pizza napolitana em casa", "italiana"},
    {"Empratamento para jantar especial", "técnicas"},
    {"Brigadeiro gourmet", "doces"},
    {"Fermentação natural: o levain", "pães"},
    {"Focaccia de alecrim", "pães"},
    {"Tiramisù clássico", "italiana"},
    {"Peixe na crosta de sal", "receitas"},
    {"Vinagrete de manga", "receitas"},
    {"Mise en place na prática", "técnicas"},
    {"Pudim de leite sem furinhos", "doces"},
    {"Carbonara verdadeira", "italiana"},
    {"Pão de fermentação rápida", "pães"},
    {"Caramelo seco e úmido", "doces"},
    {"Afiando a faca de pão", "técnicas"},
    {"Risoto de limão siciliano", "italiana"},
    {"Farofa crocante", "receitas"},
    {"Bolo de fubá cremoso", "doces"},
}};

// The ids are account ids, not display names: "b2b-user" with "bruno" is the same pair the
// moderation store's demo rows use.
struct Creator {
  const char* id;
  const char* name;
};

}  // namespace

// Any number other than 1 or 2 falls back to the public tenant, so 0 and 7 give the same shelf.
std::vector<ShelfVideo> demoVideoShelf(std::size_t tenant) {
  // The three tables have the same type, so the choice binds a reference without copying. Giving
  // one table another length would break this expression.
  const auto& themes = tenant == 1 ? kAcme : tenant == 2 ? kChef : kSocial;
  const char* prefix = tenant == 1 ? "demo-acme-s" : tenant == 2 ? "demo-chef-s" : "demo-social-s";
  const std::array<Creator, 2> creators =
      tenant == 1   ? std::array<Creator, 2>{{{"b2b-mgr", "carla"}, {"b2b-user", "bruno"}}}
      : tenant == 2 ? std::array<Creator, 2>{{{"niche-mgr", "otavio"}, {"niche-user", "nina"}}}
                    : std::array<Creator, 2>{{{"social-mgr", "marcos"}, {"social-user", "ana"}}};
  std::vector<ShelfVideo> shelf;
  for (std::size_t i = 0; i < themes.size(); ++i) {
    ShelfVideo v;
    // Ids count from 1 while the index counts from 0: index 5 of tenant 1, the one with closed
    // comments, is "demo-acme-s6". The "s" keeps these ids apart from ones like "demo-acme-1".
    v.id = prefix + std::to_string(i + 1);
    v.title = themes[i].title;
    v.tags = {themes[i].tag};
    // Indexes 2, 5, 8 and so on up to 23 go to the second creator: 8 of the 24 videos, the other
    // 16 to the first.
    const Creator& creator = creators[i % 3 == 2 ? 1 : 0];
    v.creatorId = creator.id;
    v.creatorName = creator.name;
    // Spreads the likes over 0 to 299 without a steady climb: index 8 gives 296, index 9 gives 333
    // % 300 = 33.
    v.likes = static_cast<std::int64_t>((i * 37) % 300);
    v.commentsCount = 0;
    // Runs from 100 at index 0 to 1319 at index 23, and stays above the likes, which never exceed
    // 37 per index step.
    v.views = static_cast<std::int64_t>(100 + i * 53);
    // Acme assigns only the catalogue's two hand-written videos; the "Dica"
    // ones are quick tips.
    v.assigned = false;
    // Searching backwards from position 0 can match only at the very start, so a title with
    // "Dica:" further on would not count.
    v.ugc = tenant == 1 && std::string(v.title).rfind("Dica:", 0) == 0;
    // One video of each tenant keeps its comments closed.
    v.allowComments = i != 5;
    shelf.push_back(std::move(v));
  }
  return shelf;
}

}  // namespace quorlen::test
