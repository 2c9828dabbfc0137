#include "app/learning/certificate_file_name.h"

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

TEST(CertificateFileNameTest, FoldsTheTitleToPlainLettersDigitsUnderscoresAndHyphens) {
  struct Case {
    const char* title;
    const char* fileName;
  };
  const Case cases[] = {
      {"Segurança no Trabalho – NR 35", "Certificado_Seguranca_no_Trabalho_NR_35.pdf"},
      {"Ética & Conduta (parte 2)", "Certificado_Etica_Conduta_parte_2.pdf"},
      {"Açaí-Über_Straße", "Certificado_Acai-Uber_Stra_e.pdf"},
      {"", "Certificado_.pdf"},
      // Letters outside the table are one "_" each, however many bytes they take.
      {"aßb", "Certificado_a_b.pdf"},
      {"Mýa", "Certificado_M_a.pdf"},
      {"x🎓y", "Certificado_x_y.pdf"},
      // Every letter of the table, both cases.
      {"ÀÁÂÃÄÅàáâãäåÒÓÔÕÖØòóôõöøÈÉÊËèéêëÇçÌÍÎÏìíîïÙÚÛÜùúûüÿÑñ",
       "Certificado_AAAAAAaaaaaaOOOOOOooooooEEEEeeeeCcIIIIiiiiUUUUuuuuyNn.pdf"},
      // Neighbours of the table's ranges are not in it.
      {"×÷Æ", "Certificado_.pdf"},
      {"__a__b__", "Certificado_a_b.pdf"},
      {"- x -", "Certificado_-_x_-.pdf"},
      {"../../etc/passwd", "Certificado_etc_passwd.pdf"},
      // A broken UTF-8 sequence is replaced, not copied.
      {"a\xC3(b\xFF", "Certificado_a_b.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CertificateFileName::forTitle(c.title), c.fileName) << c.title;
  }
}

}  // namespace
}  // namespace quorlen::app
