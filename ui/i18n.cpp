// The window's text table and its lookup, on the engine's table mechanism
// (text/text_table).
#include "ui/i18n.h"

#include <iterator>

#include "text/text_table.h"

namespace ui {
namespace {

// Plain ASCII only. The formats: "save.failed" (its "%s" receives the save
// error's text), "paths.run" (the first and last hop of the run),
// "paths.failed" (the path's error text) and "paths.hop" (a hop's number and
// state, for screen readers).
// One row per key, each language on its own line, as in text/i18n.cpp.
// clang-format off
constexpr diag::TextRow kUiTexts[] = {
    {"win.title", "DORVANTEX - Network Diagnostics", "DORVANTEX - Diagnostico de Rede",
     "DORVANTEX - Diagnostico de Red"},
    {"headline", "Network diagnostics", "Diagnostico de rede", "Diagnostico de red"},
    {"tagline", "Connectivity test to the DORVANTEX datacenters in Orlando and Miami.",
     "Teste de conectividade com os datacenters DORVANTEX em Orlando e Miami.",
     "Prueba de conectividad con los centros de datos DORVANTEX en Orlando y Miami."},
    {"field.client", "Your name or company (optional)", "Seu nome ou empresa (opcional)",
     "Su nombre o empresa (opcional)"},
    {"field.hint", "e.g. Acme Corp", "ex.: Acme Ltda", "ej.: Acme S.A."},
    {"btn.start", "Start test", "Iniciar teste", "Iniciar prueba"},
    {"btn.running", "Running...", "Executando...", "Ejecutando..."},
    {"btn.folder", "Open folder", "Abrir pasta", "Abrir carpeta"},
    {"btn.again", "Run again", "Testar de novo", "Probar de nuevo"},
    {"btn.quick", "Quick test", "Teste rapido", "Prueba rapida"},
    {"note.duration", "Takes about 2 to 4 minutes. The quick test takes about 1 minute.",
     "Leva de 2 a 4 minutos. O teste rapido leva cerca de 1 minuto.",
     "Toma de 2 a 4 minutos. La prueba rapida toma cerca de 1 minuto."},
    {"note.running", "Measuring. You can leave this window open and keep working.",
     "Medindo. Voce pode deixar esta janela aberta e continuar trabalhando.",
     "Midiendo. Puede dejar esta ventana abierta y seguir trabajando."},
    {"note.method", "Method", "Metodo", "Metodo"},
    {"state.title", "Result", "Resultado", "Resultado"},
    {"saved.hint", "Send both files to DORVANTEX support.",
     "Envie os dois arquivos para o suporte DORVANTEX.",
     "Envie los dos archivos al soporte DORVANTEX."},
    {"save.failed", "Could not save the files: %s", "Nao foi possivel salvar os arquivos: %s",
     "No se pudieron guardar los archivos: %s"},
    {"conclusions", "What was found", "O que foi encontrado", "Lo que se encontro"},
    {"detail.hint", "The full explanation of each item is in the saved .txt file.",
     "A explicacao completa de cada item esta no arquivo .txt salvo.",
     "La explicacion completa de cada punto esta en el archivo .txt guardado."},
    {"not.saved", "Not exported yet - press Export report to save the files.",
     "Ainda nao exportado - clique em Exportar relatorio para salvar.",
     "Aun no exportado - pulse Exportar informe para guardar."},
    {"btn.export", "Export report", "Exportar relatorio", "Exportar informe"},
    {"exported", "Report exported", "Relatorio exportado", "Informe exportado"},
    {"btn.cancel", "Cancel", "Cancelar", "Cancelar"},
    {"btn.paths", "Paths", "Caminhos", "Rutas"},
    {"btn.back", "Back", "Voltar", "Volver"},
    {"paths.title", "The path to each datacenter", "O caminho ate cada datacenter",
     "La ruta hacia cada centro de datos"},
    {"paths.origin", "This computer", "Este computador", "Este equipo"},
    {"paths.clean", "No loss", "Sem perda", "Sin perdida"},
    {"paths.limited", "Replies limited - not a fault", "Respostas limitadas - nao e falha",
     "Respuestas limitadas - no es una falla"},
    {"paths.lossy", "Loss that persists", "Perda que persiste", "Perdida que persiste"},
    {"paths.silent", "No answer", "Sem resposta", "Sin respuesta"},
    {"paths.suspect", "Suspect segment", "Trecho suspeito", "Tramo sospechoso"},
    {"paths.notfault", "not a fault", "nao e falha", "no es falla"},
    {"paths.hop", "Hop %d: %s", "Hop %d: %s", "Hop %d: %s"},
    {"paths.run", "hops %d-%d: no answer", "hops %d-%d: sem resposta", "hops %d-%d: sin respuesta"},
    {"paths.failed", "Could not be traced: %s", "Nao foi possivel tracar: %s", "No se pudo trazar: %s"},
    {"paths.empty", "No hop was recorded on this path.", "Nenhum hop foi registrado neste caminho.",
     "No se registro ningun hop en esta ruta."},
    {"paths.none", "No path was traced in this test.", "Nenhum caminho foi tracado neste teste.",
     "No se trazo ninguna ruta en esta prueba."},
};
// clang-format on
static_assert(std::size(kUiTexts) == 37);

}  // namespace

const diag::LangTable& uiTexts() {
  static const diag::LangTable tables = diag::BuildTexts(kUiTexts).Tables;
  return tables;
}

std::string Gt(std::string_view key) { return GtIn(diag::CurrentLang(), key); }

std::string Gtf(std::string_view key, const std::vector<diag::FmtArg>& args) {
  return GtfIn(diag::CurrentLang(), key, args);
}

std::string GtIn(std::string_view lang, std::string_view key) { return diag::lookupIn(uiTexts(), lang, key); }

std::string GtfIn(std::string_view lang, std::string_view key, const std::vector<diag::FmtArg>& args) {
  return diag::FormatIn(uiTexts(), lang, key, args);
}

namespace {

// Built before main like the engine's tables, so the window thread never
// pays for it and no two threads can race the building.
[[maybe_unused]] const bool uiTextsReady = (uiTexts(), true);

}  // namespace

}  // namespace ui
