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
// state, for screen readers), "run.saved" (the files saved, separated by
// commas). The "say." texts are what screen readers are
// told (ui/spoken): "say.card" takes a conclusion's level, title, measured
// text, confidence line, the "what to do" caption and its action;
// "say.path" a path's name and hop count, "say.path.loss" also the hop
// where loss starts and the addresses on each side; "say.hop" a hop's
// number, address and state; "say.verdict" the caption and the state;
// "say.finding" a title and its level; "say.paths" the heading and the
// number of paths; "say.saved" the report's name and folder. The language
// names are the language buttons' names, the same in every language.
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
    // As measured on a clean line: 16 s, and 8 s quick; a drop-out or an
    // undecided group adds a few seconds.
    {"note.duration", "Takes about 15 seconds. The quick test takes about 8 seconds.",
     "Leva cerca de 15 segundos. O teste rapido leva cerca de 8 segundos.",
     "Toma unos 15 segundos. La prueba rapida toma unos 8 segundos."},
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
    // A run from the terminal (-run): its last line on standard error.
    {"run.saved", "Report saved: %s", "Relatorio salvo: %s", "Informe guardado: %s"},
    {"run.cancelled", "Cancelled: the test was stopped and no file was saved.",
     "Cancelado: o teste foi interrompido e nenhum arquivo foi salvo.",
     "Cancelado: la prueba se detuvo y no se guardo ningun archivo."},
    {"say.card", "%s. %s. %s %s. %s: %s", "%s. %s. %s %s. %s: %s", "%s. %s. %s %s. %s: %s"},
    {"say.path", "%s: %d hops", "%s: %d hops", "%s: %d hops"},
    {"say.path.loss", "%s: %d hops, loss starts at hop %d, between %s and %s",
     "%s: %d hops, a perda comeca no hop %d, entre %s e %s",
     "%s: %d hops, la perdida empieza en el hop %d, entre %s y %s"},
    {"say.hop", "Hop %d, %s: %s", "Hop %d, %s: %s", "Hop %d, %s: %s"},
    {"say.verdict", "%s: %s.", "%s: %s.", "%s: %s."},
    {"say.finding", "%s, %s.", "%s, %s.", "%s, %s."},
    {"say.paths", "%s: %d paths", "%s: %d caminhos", "%s: %d rutas"},
    {"say.saved", "Report saved: %s.txt, .json and .png in %s", "Relatorio salvo: %s.txt, .json e .png em %s",
     "Informe guardado: %s.txt, .json y .png en %s"},
    {"say.saved.nopng", "Report saved: %s.txt and .json in %s", "Relatorio salvo: %s.txt e .json em %s",
     "Informe guardado: %s.txt y .json en %s"},
    {"say.cancelled", "Test cancelled", "Teste cancelado", "Prueba cancelada"},
    // The watch: its button and note on the start screen, its screen, its
    // timeline and picture, the question when the window is closed during
    // one, the offer of a watch left unfinished, and its notices.
    // "watch.ep.row" takes an episode's start, its length and who it was;
    // "watch.exported" the folder; "say.watch.episode" an episode's row;
    // "note.watch.failed" the error's text.
    {"btn.watch", "Watch", "Acompanhar", "Seguir"},
    {"note.watch", "Watch follows the connection until you stop it and takes a full test when trouble starts.",
     "O acompanhamento segue a conexao ate voce parar e faz um teste completo quando surge um problema.",
     "El seguimiento sigue la conexion hasta que lo detenga y hace una prueba completa cuando surge un problema."},
    {"watch.title", "Watch of the connection", "Acompanhamento da conexao", "Seguimiento de la conexion"},
    {"watch.recent", "Last 10 minutes", "Ultimos 10 minutos", "Ultimos 10 minutos"},
    {"watch.whole", "The whole watch", "Todo o acompanhamento", "Todo el seguimiento"},
    {"watch.episodes", "Episodes", "Episodios", "Episodios"},
    {"watch.none", "No episode so far.", "Nenhum episodio ate agora.", "Ningun episodio hasta ahora."},
    {"watch.ep.row", "%s, for %s: %s", "%s, por %s: %s", "%s, durante %s: %s"},
    {"watch.ep.open", "under way", "em andamento", "en curso"},
    {"watch.ep.test", "full test", "teste completo", "prueba completa"},
    {"watch.diagnosing", "Taking a full test...", "Fazendo um teste completo...", "Haciendo una prueba completa..."},
    {"watch.paused", "Paused", "Em pausa", "En pausa"},
    {"watch.stopped", "Stopped", "Parado", "Detenido"},
    {"watch.running", "Watching", "Acompanhando", "Siguiendo"},
    {"watch.worst", "The full test of the worst episode", "O teste completo do pior episodio",
     "La prueba completa del peor episodio"},
    {"watch.grp.control", "Public targets", "Alvos publicos", "Destinos publicos"},
    {"watch.grp.gateway", "Your router", "Seu roteador", "Su router"},
    {"watch.key.episode", "Episode", "Episodio", "Episodio"},
    {"watch.key.gap", "Not measured", "Sem medicao", "Sin medicion"},
    {"watch.key.loss", "Loss", "Perda", "Perdida"},
    {"watch.key.latency", "Latency", "Latencia", "Latencia"},
    {"btn.stop", "Stop", "Parar", "Detener"},
    {"btn.pause", "Pause", "Pausar", "Pausar"},
    {"btn.resume", "Resume", "Retomar", "Reanudar"},
    {"btn.done", "Close watch", "Fechar acompanhamento", "Cerrar seguimiento"},
    {"note.watch.export", "Export saves what was measured so far; after Stop it saves the whole watch.",
     "Exportar salva o que foi medido ate agora; depois de Parar salva todo o acompanhamento.",
     "Exportar guarda lo medido hasta ahora; despues de Detener guarda todo el seguimiento."},
    {"watch.exported", "Watch exported: %s", "Acompanhamento exportado: %s", "Seguimiento exportado: %s"},
    {"note.watch.failed", "The watch could not start: %s", "Nao foi possivel iniciar o acompanhamento: %s",
     "No se pudo iniciar el seguimiento: %s"},
    {"close.title", "A watch is running", "Um acompanhamento esta em andamento", "Hay un seguimiento en curso"},
    {"close.note", "Stop it (what was measured is kept and offered at the next start), or keep watching with the window minimised.",
     "Pare (o que foi medido fica guardado e e oferecido na proxima abertura) ou continue acompanhando com a janela minimizada.",
     "Detengalo (lo medido se guarda y se ofrece al proximo inicio) o siga con la ventana minimizada."},
    {"btn.close.stop", "Stop and close", "Parar e fechar", "Detener y cerrar"},
    {"btn.close.keep", "Keep watching minimised", "Continuar minimizado", "Seguir minimizado"},
    {"unfinished.title", "A watch was left unfinished.", "Um acompanhamento ficou inacabado.",
     "Un seguimiento quedo sin terminar."},
    {"btn.unfinished.export", "Export it", "Exportar", "Exportarlo"},
    {"btn.unfinished.continue", "Continue it", "Continuar", "Continuarlo"},
    {"btn.unfinished.dismiss", "Not now", "Agora nao", "Ahora no"},
    {"notify.episode", "Connection trouble", "Problema na conexao", "Problema en la conexion"},
    {"say.watch.episode", "New episode: %s", "Novo episodio: %s", "Nuevo episodio: %s"},
    {"lang.en", "English", "English", "English"},
    {"lang.pt", "Portugues", "Portugues", "Portugues"},
    {"lang.es", "Espanol", "Espanol", "Espanol"},
};
// clang-format on
static_assert(std::size(kUiTexts) == 90);

}  // namespace

// The lookups below reach the table through this function and not through a plain global, so a
// call made from another file's static initializer builds the table on demand, whichever file is
// initialized first.
const diag::LangTable& uiTexts() {
  // Runs once, on the first call; a thread that arrives during the building waits for it to
  // finish. The rows are constexpr, so they are ready before any dynamic initialization starts.
  // Tables is taken into an object of its own, which outlives the temporary that BuildTexts
  // returns.
  static const diag::LangTable tables = diag::BuildTexts(kUiTexts).Tables;
  return tables;
}

// The language is read on each call and no text is kept here, so a caller that asks again every
// frame follows a language switch. Nothing is formatted on this path: Gt("paths.hop") gives "Hop
// %d: %s" with its placeholders still in it. A call with further arguments picks the header's
// template instead, which goes to Gtf.
std::string Gt(std::string_view key) { return GtIn(diag::CurrentLang(), key); }

// Arguments fill the placeholders by position, and one list serves whichever language is current,
// so a row's three texts must take the same types in the same order. With "paths.run" and the
// arguments 3 and 5, English gives "hops 3-5: no answer" and Spanish "hops 3-5: sin respuesta".
std::string Gtf(std::string_view key, const std::vector<diag::FmtArg>& args) {
  return GtfIn(diag::CurrentLang(), key, args);
}

// Does not consult the current language; Gt is this lookup with that language passed in. Both
// parameters are string views, so swapped arguments still compile: the language goes first.
std::string GtIn(std::string_view lang, std::string_view key) { return diag::lookupIn(uiTexts(), lang, key); }

// Gtf ends here as well, so a change to how texts are formatted reaches both the current-language
// and the named-language calls.
std::string GtfIn(std::string_view lang, std::string_view key, const std::vector<diag::FmtArg>& args) {
  return diag::FormatIn(uiTexts(), lang, key, args);
}

namespace {

// Built before main like the engine's tables, so the window thread never
// pays for it and no two threads can race the building.
[[maybe_unused]] const bool uiTextsReady = (uiTexts(), true);

}  // namespace

}  // namespace ui
