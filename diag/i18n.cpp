// The engine's texts in English, Portuguese and Spanish, the process-wide
// current language and the lookup T.
//
// The texts live in four parallel lists (keys, English, Portuguese, Spanish):
// entry i of each list belongs to key i. They are turned into hash tables once,
// before main, and never change afterwards, so any thread may read them.
// Portuguese and Spanish are plain ASCII without accents, and every text keeps
// the English placeholders in the same order, so one argument list serves all
// three languages.
#include "diag/i18n.h"

#include <atomic>
#include <cstddef>
#include <iterator>

#include "diag/locale_unix.h"

namespace diag {
namespace {

// Number of texts per language. Nothing computes it: the static_asserts below the lists compare it
// with the four array sizes, and buildTable uses it as its loop bound. Adding a text means adding
// one key, one entry in each of the three language lists at the same position, and raising this
// number, for example from 128 to 129. Doing only part of that stops the build.
constexpr std::size_t kKeyCount = 128;

// Position in this list is the only link between a key and its texts. Index 0 is "step.1", so
// element 0 of each language list must be that step's text, and index 127, "err.icmpopen", pairs
// with the last text. Inserting a key in the middle shifts everything after it, so the texts must
// go in at the same index. Keys must also stay unique, because buildTable keeps only the first
// entry of a repeated key.
constexpr const char* kKeys[] = {
    "step.1",
    "step.2",
    "step.3",
    "step.3.item",
    "inline.loss",
    "inline.lat",
    "method.unix",
    "rep.title",
    "rep.subtitle",
    "rep.f.client",
    "rep.f.machine",
    "rep.f.system",
    "rep.f.start_loc",
    "rep.f.start_utc",
    "rep.f.duration",
    "rep.f.method",
    "sec.1",
    "sec.2",
    "sec.3",
    "sec.4",
    "sec.send",
    "col.address",
    "col.ref",
    "col.loss",
    "col.lat",
    "col.jitter",
    "col.site",
    "col.desc",
    "col.hop",
    "col.name",
    "note.ttl",
    "path.to",
    "path.failed",
    "path.suspect",
    "path.clean",
    "mark.realloss",
    "mark.ratelim",
    "mark.latstep",
    "assess.state",
    "assess.measured",
    "assess.means",
    "assess.action",
    "assess.conf",
    "send.plain",
    "send.again",
    "send.note",
    "tgt.orl.edge_a",
    "tgt.orl.edge_b",
    "tgt.orl.rtr1",
    "tgt.orl.rtr2",
    "tgt.mia.edge",
    "tgt.mia.rtr",
    "level.OK",
    "level.INFO",
    "level.WARNING",
    "level.CRITICAL",
    "state.OK",
    "state.DEGRADED",
    "state.CRITICAL",
    "conf.HIGH",
    "conf.MEDIUM",
    "conf.LOW",
    "find.noicmp",
    "find.ratelim",
    "find.realloss",
    "find.latstep",
    "find.jitter",
    "c.ctrl.bad.title",
    "c.ctrl.bad.measured",
    "c.ctrl.bad.means",
    "c.ctrl.bad.action",
    "c.ctrl.bad.conf",
    "c.ctrl.ok.title",
    "c.ctrl.ok.measured",
    "c.ctrl.ok.means",
    "c.ctrl.ok.action",
    "c.ctrl.ok.conf",
    "c.site.one.title",
    "c.site.one.measured",
    "c.site.one.extra",
    "c.site.one.means",
    "c.site.one.action",
    "c.site.one.conf",
    "c.site.both.title",
    "c.site.both.measured",
    "c.site.both.means",
    "c.site.both.action",
    "c.site.both.conf",
    "c.site.ok.title",
    "c.site.ok.measured",
    "c.site.ok.means",
    "c.site.ok.action",
    "c.site.ok.conf",
    "c.path.title",
    "c.path.measured",
    "c.path.ratelim",
    "c.path.means",
    "c.path.action",
    "c.path.conf",
    "c.ttl.title",
    "c.ttl.measured",
    "c.ttl.means",
    "c.ttl.action",
    "c.ttl.conf",
    "err.noreply",
    "err.notrace",
    "err.notrace2",
    "err.nohops",
    "err.timeout",
    "app.product",
    "app.subtitle",
    "lbl.client",
    "lbl.machine",
    "lbl.start",
    "lbl.method",
    "msg.wait",
    "msg.saved",
    "msg.send",
    "msg.enter",
    "msg.crash",
    "msg.crash2",
    "res.header",
    "res.detail",
    "send.with",
    "method.win",
    "err.resolve",
    "err.notv4",
    "err.icmpopen",
};

// English also serves as the fallback in lookupIn, so a gap here has nothing behind it.
// Placeholders fix the number, type and order of arguments: "path.suspect" takes a string, a
// floating-point value and an integer. "%v" and "%q" are not printf conversions, so these texts
// must go through FormatArgs and not printf. Spaces at the ends matter: " No loss towards: %s."
// brings the space missing before the last "%s" of "c.site.one.measured", and the four "lbl."
// texts are padded to seven characters in all three languages.
constexpr const char* kEnglish[] = {
    "[1/3] Testing this machine's Internet connection...",
    "[2/3] Testing the connection to the datacenters...",
    "[3/3] Tracing the path to each datacenter...",
    "path to %s ...",
    "loss",
    "latency",
    "system ping/traceroute (%s)",
    "%s - NETWORK DIAGNOSTICS",
    "Connectivity test to %s datacenters (Orlando / Miami)",
    "Client / reference",
    "Machine",
    "System",
    "Start (local)",
    "Start (UTC)",
    "Duration",
    "Method",
    "1. THIS MACHINE'S INTERNET CONNECTION (control group)",
    "2. CONNECTION TO OUR DATACENTERS",
    "3. PATH TO EACH DATACENTER",
    "4. ASSESSMENT - PLEASE READ THIS PART",
    "HOW TO SEND THIS RESULT",
    "ADDRESS",
    "REFERENCE",
    "LOSS",
    "LATENCY",
    "JITTER",
    "SITE",
    "DESCRIPTION",
    "HOP",
    "NAME",
    "^ reply TTL varied across %v during the test",
    "Path to %s (%s)",
    "could not be traced: %s",
    ">> Suspect segment: %s (%.1f%% loss starting at hop %d)",
    ">> No loss persisting to the destination on this path.",
    "  <== REAL LOSS",
    "  (ping reply rate limit)",
    "  (+%.0f ms)",
    "OVERALL STATE: %s",
    "WHAT WAS MEASURED",
    "WHAT THIS MEANS",
    "WHAT TO DO",
    "Confidence: %s - %s",
    "Send this .txt file (and the .json in the same folder) to %s support.",
    "If the problem comes and goes, run this program again AT THE MOMENT it is bad: that is the report that counts as evidence.",
    "Technical note: packet loss at a hop in the middle of the path does not prove a fault in that device. Routers deliberately limit how many ping replies they generate per second. It only counts as real loss when it continues all the way to the final destination - and this program already makes that distinction above.",
    "DORVANTEX Orlando - transit edge A",
    "DORVANTEX Orlando - transit edge B",
    "DORVANTEX Orlando - primary router",
    "DORVANTEX Orlando - secondary router",
    "DORVANTEX Miami - transit edge",
    "DORVANTEX Miami - router",
    "OK",
    "INFO",
    "WARNING",
    "CRITICAL",
    "OK",
    "DEGRADED",
    "CRITICAL",
    "HIGH",
    "MEDIUM",
    "LOW",
    "this hop does not answer ICMP echo. Very common, and not a problem by itself.",
    "%.1f%% loss here, but the following hops drop to %.1f%%. This is the router limiting ping replies, not traffic being lost. Do NOT use this as evidence.",
    "%.1f%% loss that persists to the end of the path.",
    "+%.1f ms compared with the previous hop. Normal for a long leg (another country or continent); a problem only if it varies over time.",
    "high latency variation with no loss: queueing or congestion along the path.",
    "This machine is losing packets to the Internet in general",
    "The public control targets also lost packets: %s.",
    "If even Cloudflare, Google and Quad9 lose packets from this machine, the problem is likely in the local network, the Wi-Fi or this machine's Internet provider - not in the datacenter. Any loss measured further along may simply be a reflection of this.",
    "Try a cable instead of Wi-Fi, restart the local router, and if it persists contact the local Internet provider before escalating to the datacenter.",
    "Three independent destinations, on different networks, with the same symptom.",
    "This machine's Internet connection is healthy",
    "Cloudflare (1.1.1.1), Google (8.8.8.8) and Quad9 (9.9.9.9) all answered with no loss.",
    "This is the control group: if loss shows up on the datacenter addresses, it does not come from this machine's link, it is further along the path.",
    "Nothing to do. This is what gives the rest of the report its credibility.",
    "Direct measurement against three independent destinations.",
    "The loss is isolated to %s",
    "Addresses with loss in %s: %s (worst case %.1f%%).%s",
    " No loss towards: %s.",
    "Because the other datacenter was measured at the same moment and came back clean, the problem is not this machine's connection nor the Internet at large: it is the specific path to that site.",
    "Send this report to support. The other site works as proof that the test itself was healthy at the same moment.",
    "Simultaneous comparison of two independent paths.",
    "Loss appears towards both datacenters at the same time",
    "Sites with loss: %s.",
    "Two different providers rarely fail together. This usually means there is a transit network common to both paths, or that the problem is close to the origin.",
    "Send this report to support with the exact time. The path section shows where the two routes meet.",
    "The pattern is clear, but only the path analysis confirms the cause.",
    "No datacenter address is losing packets right now",
    "Every target measured stayed below %.1f%% loss.",
    "At the time of the test the path was healthy. This does NOT disprove a problem that happened earlier: intermittent loss only shows up if the test is running while it happens.",
    "If the problem comes and goes, run this program again EXACTLY when it is bad - that is the report that matters.",
    "It is a snapshot, not a film.",
    "Path to %s: loss starts at hop %d",
    "%.1f%% loss appears at hop %d (%s) and continues to the destination.%s",
    " Note: hops %s also show loss, but the hops after them are clean - that is a ping reply limit and must not be used as evidence.",
    "Loss that persists to the end of the path is real loss. Since the previous hop (%s) is clean, the suspect stretch is the one BETWEEN the two - usually a link or a port, not 'router X'.",
    "Send this report to support quoting the stretch %s and the time of the test.",
    "Ping measures the round trip; without a test in the opposite direction we cannot state in which direction packets are being dropped.",
    "%s: the return path changed during the test",
    "The reply TTL varied across %v within the same series of pings.",
    "A different TTL means a different number of hops on the way back: either traffic is being split across two paths, or the route changed mid-test. If only one of those paths is bad, the loss appears and disappears on its own.",
    "Mention this to support: they need to check both paths, not only the one that happens to be active when they look.",
    "TTL is an objective counter, not open to interpretation.",
    "no reply",
    "traceroute unavailable: %v",
    "traceroute returned nothing",
    "no hop answered",
    "timed out",
    "Network Diagnostics",
    "Connectivity test to %s datacenters: Orlando and Miami",
    "Client ",
    "Machine",
    "Started",
    "Method ",
    "This takes a few minutes. Please do not close this window.",
    "Report saved to:",
    "Send both files to %s support.",
    "Press ENTER to close...",
    "UNEXPECTED ERROR:",
    "Please send this screen to support.",
    "%s - TEST RESULT: %s",
    "The full explanation of each item is in the .txt file.",
    "Send the .txt and .json files to %s support: %s",
    "native Windows ICMP (IcmpSendEcho / iphlpapi.dll) - no Administrator required",
    "could not resolve %q",
    "%q is not IPv4",
    "IcmpCreateFile failed: %v",
};

// Each text is followed by its key, to keep the parallel lists reviewable.
constexpr const char* kPortuguese[] = {
    "[1/3] Testando a conexao desta maquina com a Internet...",  // step.1
    "[2/3] Testando a conexao com os datacenters...",  // step.2
    "[3/3] Tracando o caminho ate cada datacenter...",  // step.3
    "caminho ate %s ...",  // step.3.item
    "perda",  // inline.loss
    "latencia",  // inline.lat
    "ping/traceroute do sistema (%s)",  // method.unix
    "%s - DIAGNOSTICO DE REDE",  // rep.title
    "Teste de conectividade com os datacenters %s (Orlando / Miami)",  // rep.subtitle
    "Cliente / referencia",  // rep.f.client
    "Maquina",  // rep.f.machine
    "Sistema",  // rep.f.system
    "Inicio (local)",  // rep.f.start_loc
    "Inicio (UTC)",  // rep.f.start_utc
    "Duracao",  // rep.f.duration
    "Metodo",  // rep.f.method
    "1. CONEXAO DESTA MAQUINA COM A INTERNET (grupo de controle)",  // sec.1
    "2. CONEXAO COM NOSSOS DATACENTERS",  // sec.2
    "3. CAMINHO ATE CADA DATACENTER",  // sec.3
    "4. AVALIACAO - POR FAVOR LEIA ESTA PARTE",  // sec.4
    "COMO ENVIAR ESTE RESULTADO",  // sec.send
    "ENDERECO",  // col.address
    "REFERENCIA",  // col.ref
    "PERDA",  // col.loss
    "LATENCIA",  // col.lat
    "JITTER",  // col.jitter
    "SITE",  // col.site
    "DESCRICAO",  // col.desc
    "HOP",  // col.hop
    "NOME",  // col.name
    "^ o TTL de resposta variou entre %v durante o teste",  // note.ttl
    "Caminho ate %s (%s)",  // path.to
    "nao foi possivel tracar: %s",  // path.failed
    ">> Trecho suspeito: %s (%.1f%% de perda a partir do hop %d)",  // path.suspect
    ">> Nenhuma perda persistente ate o destino neste caminho.",  // path.clean
    "  <== PERDA REAL",  // mark.realloss
    "  (limite de resposta de ping)",  // mark.ratelim
    "  (+%.0f ms)",  // mark.latstep
    "ESTADO GERAL: %s",  // assess.state
    "O QUE FOI MEDIDO",  // assess.measured
    "O QUE ISSO SIGNIFICA",  // assess.means
    "O QUE FAZER",  // assess.action
    "Confianca: %s - %s",  // assess.conf
    "Envie este arquivo .txt (e o .json na mesma pasta) para o suporte %s.",  // send.plain
    "Se o problema vai e volta, execute este programa novamente NO MOMENTO em que estiver ruim: esse e o relatorio que vale como evidencia.",  // send.again
    "Nota tecnica: perda de pacotes em um hop no meio do caminho nao prova defeito nesse equipamento. Roteadores limitam de proposito quantas respostas de ping geram por segundo. So conta como perda real quando continua ate o destino final - e este programa ja faz essa distincao acima.",  // send.note
    "DORVANTEX Orlando - borda de transito A",  // tgt.orl.edge_a
    "DORVANTEX Orlando - borda de transito B",  // tgt.orl.edge_b
    "DORVANTEX Orlando - roteador primario",  // tgt.orl.rtr1
    "DORVANTEX Orlando - roteador secundario",  // tgt.orl.rtr2
    "DORVANTEX Miami - borda de transito",  // tgt.mia.edge
    "DORVANTEX Miami - roteador",  // tgt.mia.rtr
    "OK",  // level.OK
    "INFO",  // level.INFO
    "ALERTA",  // level.WARNING
    "CRITICO",  // level.CRITICAL
    "OK",  // state.OK
    "DEGRADADO",  // state.DEGRADED
    "CRITICO",  // state.CRITICAL
    "ALTA",  // conf.HIGH
    "MEDIA",  // conf.MEDIUM
    "BAIXA",  // conf.LOW
    "este hop nao responde a ICMP echo. Muito comum, e nao e um problema por si so.",  // find.noicmp
    "%.1f%% de perda aqui, mas os hops seguintes caem para %.1f%%. Isso e o roteador limitando respostas de ping, nao trafego sendo perdido. NAO use isto como evidencia.",  // find.ratelim
    "%.1f%% de perda que persiste ate o fim do caminho.",  // find.realloss
    "+%.1f ms em relacao ao hop anterior. Normal em um trecho longo (outro pais ou continente); so e problema se variar ao longo do tempo.",  // find.latstep
    "alta variacao de latencia sem perda: fila ou congestionamento ao longo do caminho.",  // find.jitter
    "Esta maquina esta perdendo pacotes para a Internet em geral",  // c.ctrl.bad.title
    "Os alvos publicos de controle tambem perderam pacotes: %s.",  // c.ctrl.bad.measured
    "Se ate Cloudflare, Google e Quad9 perdem pacotes a partir desta maquina, o problema provavelmente esta na rede local, no Wi-Fi ou no provedor de Internet desta maquina - nao no datacenter. Qualquer perda medida mais adiante pode ser apenas um reflexo disso.",  // c.ctrl.bad.means
    "Tente um cabo em vez do Wi-Fi, reinicie o roteador local e, se persistir, contate o provedor de Internet local antes de escalar para o datacenter.",  // c.ctrl.bad.action
    "Tres destinos independentes, em redes diferentes, com o mesmo sintoma.",  // c.ctrl.bad.conf
    "A conexao desta maquina com a Internet esta saudavel",  // c.ctrl.ok.title
    "Cloudflare (1.1.1.1), Google (8.8.8.8) e Quad9 (9.9.9.9) responderam todos sem perda.",  // c.ctrl.ok.measured
    "Este e o grupo de controle: se aparecer perda nos enderecos do datacenter, ela nao vem do link desta maquina, esta mais adiante no caminho.",  // c.ctrl.ok.means
    "Nada a fazer. E isso que da credibilidade ao resto do relatorio.",  // c.ctrl.ok.action
    "Medicao direta contra tres destinos independentes.",  // c.ctrl.ok.conf
    "A perda esta isolada em %s",  // c.site.one.title
    "Enderecos com perda em %s: %s (pior caso %.1f%%).%s",  // c.site.one.measured
    " Sem perda para: %s.",  // c.site.one.extra
    "Como o outro datacenter foi medido no mesmo momento e voltou limpo, o problema nao e a conexao desta maquina nem a Internet em geral: e o caminho especifico ate aquele site.",  // c.site.one.means
    "Envie este relatorio ao suporte. O outro site serve de prova de que o proprio teste estava saudavel no mesmo momento.",  // c.site.one.action
    "Comparacao simultanea de dois caminhos independentes.",  // c.site.one.conf
    "A perda aparece para os dois datacenters ao mesmo tempo",  // c.site.both.title
    "Sites com perda: %s.",  // c.site.both.measured
    "Dois provedores diferentes raramente falham juntos. Isso geralmente indica uma rede de transito comum aos dois caminhos, ou que o problema esta perto da origem.",  // c.site.both.means
    "Envie este relatorio ao suporte com o horario exato. A secao de caminhos mostra onde as duas rotas se encontram.",  // c.site.both.action
    "O padrao e claro, mas so a analise do caminho confirma a causa.",  // c.site.both.conf
    "Nenhum endereco de datacenter esta perdendo pacotes agora",  // c.site.ok.title
    "Todos os alvos medidos ficaram abaixo de %.1f%% de perda.",  // c.site.ok.measured
    "No momento do teste o caminho estava saudavel. Isso NAO descarta um problema que aconteceu antes: perda intermitente so aparece se o teste estiver rodando enquanto ela acontece.",  // c.site.ok.means
    "Se o problema vai e volta, execute este programa novamente EXATAMENTE quando estiver ruim - esse e o relatorio que importa.",  // c.site.ok.action
    "E uma foto, nao um filme.",  // c.site.ok.conf
    "Caminho ate %s: a perda comeca no hop %d",  // c.path.title
    "%.1f%% de perda aparece no hop %d (%s) e continua ate o destino.%s",  // c.path.measured
    " Obs.: os hops %s tambem mostram perda, mas os hops seguintes estao limpos - isso e limite de resposta de ping e nao deve ser usado como evidencia.",  // c.path.ratelim
    "Perda que persiste ate o fim do caminho e perda real. Como o hop anterior (%s) esta limpo, o trecho suspeito e o que fica ENTRE os dois - geralmente um link ou uma porta, nao 'o roteador X'.",  // c.path.means
    "Envie este relatorio ao suporte citando o trecho %s e o horario do teste.",  // c.path.action
    "O ping mede a ida e volta; sem um teste no sentido oposto nao da para afirmar em qual sentido os pacotes estao sendo descartados.",  // c.path.conf
    "%s: o caminho de volta mudou durante o teste",  // c.ttl.title
    "O TTL de resposta variou entre %v na mesma serie de pings.",  // c.ttl.measured
    "Um TTL diferente significa um numero diferente de hops na volta: ou o trafego esta sendo dividido entre dois caminhos, ou a rota mudou no meio do teste. Se so um desses caminhos estiver ruim, a perda aparece e desaparece sozinha.",  // c.ttl.means
    "Mencione isso ao suporte: eles precisam verificar os dois caminhos, nao so o que estiver ativo quando olharem.",  // c.ttl.action
    "O TTL e um contador objetivo, sem margem para interpretacao.",  // c.ttl.conf
    "sem resposta",  // err.noreply
    "traceroute indisponivel: %v",  // err.notrace
    "traceroute nao retornou nada",  // err.notrace2
    "nenhum hop respondeu",  // err.nohops
    "tempo esgotado",  // err.timeout
    "Diagnostico de Rede",  // app.product
    "Teste de conectividade com os datacenters %s: Orlando e Miami",  // app.subtitle
    "Cliente",  // lbl.client
    "Maquina",  // lbl.machine
    "Inicio ",  // lbl.start
    "Metodo ",  // lbl.method
    "Isto leva alguns minutos. Por favor, nao feche esta janela.",  // msg.wait
    "Relatorio salvo em:",  // msg.saved
    "Envie os dois arquivos para o suporte %s.",  // msg.send
    "Pressione ENTER para fechar...",  // msg.enter
    "ERRO INESPERADO:",  // msg.crash
    "Por favor, envie esta tela ao suporte.",  // msg.crash2
    "%s - RESULTADO DO TESTE: %s",  // res.header
    "A explicacao completa de cada item esta no arquivo .txt.",  // res.detail
    "Envie os arquivos .txt e .json para o suporte %s: %s",  // send.with
    "ICMP nativo do Windows (IcmpSendEcho / iphlpapi.dll) - sem precisar de Administrador",  // method.win
    "nao foi possivel resolver %q",  // err.resolve
    "%q nao e IPv4",  // err.notv4
    "IcmpCreateFile falhou: %v",  // err.icmpopen
};

// Each text is followed by its key, to keep the parallel lists reviewable.
constexpr const char* kSpanish[] = {
    "[1/3] Probando la conexion a Internet de este equipo...",  // step.1
    "[2/3] Probando la conexion con los centros de datos...",  // step.2
    "[3/3] Trazando la ruta hacia cada centro de datos...",  // step.3
    "ruta hacia %s ...",  // step.3.item
    "perdida",  // inline.loss
    "latencia",  // inline.lat
    "ping/traceroute del sistema (%s)",  // method.unix
    "%s - DIAGNOSTICO DE RED",  // rep.title
    "Prueba de conectividad con los centros de datos %s (Orlando / Miami)",  // rep.subtitle
    "Cliente / referencia",  // rep.f.client
    "Equipo",  // rep.f.machine
    "Sistema",  // rep.f.system
    "Inicio (local)",  // rep.f.start_loc
    "Inicio (UTC)",  // rep.f.start_utc
    "Duracion",  // rep.f.duration
    "Metodo",  // rep.f.method
    "1. CONEXION A INTERNET DE ESTE EQUIPO (grupo de control)",  // sec.1
    "2. CONEXION CON NUESTROS CENTROS DE DATOS",  // sec.2
    "3. RUTA HACIA CADA CENTRO DE DATOS",  // sec.3
    "4. EVALUACION - POR FAVOR LEA ESTA PARTE",  // sec.4
    "COMO ENVIAR ESTE RESULTADO",  // sec.send
    "DIRECCION",  // col.address
    "REFERENCIA",  // col.ref
    "PERDIDA",  // col.loss
    "LATENCIA",  // col.lat
    "JITTER",  // col.jitter
    "SITIO",  // col.site
    "DESCRIPCION",  // col.desc
    "HOP",  // col.hop
    "NOMBRE",  // col.name
    "^ el TTL de respuesta vario entre %v durante la prueba",  // note.ttl
    "Ruta hacia %s (%s)",  // path.to
    "no se pudo trazar: %s",  // path.failed
    ">> Tramo sospechoso: %s (%.1f%% de perdida a partir del hop %d)",  // path.suspect
    ">> Ninguna perdida persistente hasta el destino en esta ruta.",  // path.clean
    "  <== PERDIDA REAL",  // mark.realloss
    "  (limite de respuesta de ping)",  // mark.ratelim
    "  (+%.0f ms)",  // mark.latstep
    "ESTADO GENERAL: %s",  // assess.state
    "QUE SE MIDIO",  // assess.measured
    "QUE SIGNIFICA ESTO",  // assess.means
    "QUE HACER",  // assess.action
    "Confianza: %s - %s",  // assess.conf
    "Envie este archivo .txt (y el .json de la misma carpeta) al soporte de %s.",  // send.plain
    "Si el problema va y viene, ejecute este programa otra vez EN EL MOMENTO en que este mal: ese es el informe que cuenta como evidencia.",  // send.again
    "Nota tecnica: la perdida de paquetes en un hop en medio de la ruta no prueba una falla en ese equipo. Los routers limitan a proposito cuantas respuestas de ping generan por segundo. Solo cuenta como perdida real cuando continua hasta el destino final - y este programa ya hace esa distincion arriba.",  // send.note
    "DORVANTEX Orlando - borde de transito A",  // tgt.orl.edge_a
    "DORVANTEX Orlando - borde de transito B",  // tgt.orl.edge_b
    "DORVANTEX Orlando - router primario",  // tgt.orl.rtr1
    "DORVANTEX Orlando - router secundario",  // tgt.orl.rtr2
    "DORVANTEX Miami - borde de transito",  // tgt.mia.edge
    "DORVANTEX Miami - router",  // tgt.mia.rtr
    "OK",  // level.OK
    "INFO",  // level.INFO
    "ALERTA",  // level.WARNING
    "CRITICO",  // level.CRITICAL
    "OK",  // state.OK
    "DEGRADADO",  // state.DEGRADED
    "CRITICO",  // state.CRITICAL
    "ALTA",  // conf.HIGH
    "MEDIA",  // conf.MEDIUM
    "BAJA",  // conf.LOW
    "este hop no responde a ICMP echo. Muy comun, y no es un problema por si solo.",  // find.noicmp
    "%.1f%% de perdida aqui, pero los hops siguientes bajan a %.1f%%. Es el router limitando las respuestas de ping, no trafico que se pierde. NO use esto como evidencia.",  // find.ratelim
    "%.1f%% de perdida que persiste hasta el final de la ruta.",  // find.realloss
    "+%.1f ms respecto al hop anterior. Normal en un tramo largo (otro pais o continente); solo es un problema si varia con el tiempo.",  // find.latstep
    "alta variacion de latencia sin perdida: colas o congestion a lo largo de la ruta.",  // find.jitter
    "Este equipo esta perdiendo paquetes hacia Internet en general",  // c.ctrl.bad.title
    "Los destinos publicos de control tambien perdieron paquetes: %s.",  // c.ctrl.bad.measured
    "Si incluso Cloudflare, Google y Quad9 pierden paquetes desde este equipo, el problema probablemente esta en la red local, el Wi-Fi o el proveedor de Internet de este equipo - no en el centro de datos. Cualquier perdida medida mas adelante puede ser solo un reflejo de esto.",  // c.ctrl.bad.means
    "Pruebe con un cable en lugar de Wi-Fi, reinicie el router local y, si persiste, contacte al proveedor de Internet local antes de escalar al centro de datos.",  // c.ctrl.bad.action
    "Tres destinos independientes, en redes distintas, con el mismo sintoma.",  // c.ctrl.bad.conf
    "La conexion a Internet de este equipo esta sana",  // c.ctrl.ok.title
    "Cloudflare (1.1.1.1), Google (8.8.8.8) y Quad9 (9.9.9.9) respondieron todos sin perdida.",  // c.ctrl.ok.measured
    "Este es el grupo de control: si aparece perdida en las direcciones del centro de datos, no viene del enlace de este equipo, esta mas adelante en la ruta.",  // c.ctrl.ok.means
    "Nada que hacer. Esto es lo que da credibilidad al resto del informe.",  // c.ctrl.ok.action
    "Medicion directa contra tres destinos independientes.",  // c.ctrl.ok.conf
    "La perdida esta aislada en %s",  // c.site.one.title
    "Direcciones con perdida en %s: %s (peor caso %.1f%%).%s",  // c.site.one.measured
    " Sin perdida hacia: %s.",  // c.site.one.extra
    "Como el otro centro de datos se midio en el mismo momento y salio limpio, el problema no es la conexion de este equipo ni Internet en general: es la ruta especifica hacia ese sitio.",  // c.site.one.means
    "Envie este informe al soporte. El otro sitio sirve como prueba de que la propia prueba estaba sana en el mismo momento.",  // c.site.one.action
    "Comparacion simultanea de dos rutas independientes.",  // c.site.one.conf
    "La perdida aparece hacia los dos centros de datos al mismo tiempo",  // c.site.both.title
    "Sitios con perdida: %s.",  // c.site.both.measured
    "Dos proveedores distintos rara vez fallan juntos. Esto suele indicar una red de transito comun a ambas rutas, o que el problema esta cerca del origen.",  // c.site.both.means
    "Envie este informe al soporte con la hora exacta. La seccion de rutas muestra donde se juntan los dos caminos.",  // c.site.both.action
    "El patron es claro, pero solo el analisis de la ruta confirma la causa.",  // c.site.both.conf
    "Ninguna direccion de los centros de datos esta perdiendo paquetes ahora",  // c.site.ok.title
    "Todos los destinos medidos se mantuvieron por debajo de %.1f%% de perdida.",  // c.site.ok.measured
    "En el momento de la prueba la ruta estaba sana. Esto NO descarta un problema que ocurrio antes: la perdida intermitente solo aparece si la prueba se ejecuta mientras ocurre.",  // c.site.ok.means
    "Si el problema va y viene, ejecute este programa otra vez EXACTAMENTE cuando este mal - ese es el informe que importa.",  // c.site.ok.action
    "Es una foto, no una pelicula.",  // c.site.ok.conf
    "Ruta hacia %s: la perdida empieza en el hop %d",  // c.path.title
    "%.1f%% de perdida aparece en el hop %d (%s) y continua hasta el destino.%s",  // c.path.measured
    " Nota: los hops %s tambien muestran perdida, pero los hops siguientes estan limpios - es un limite de respuesta de ping y no debe usarse como evidencia.",  // c.path.ratelim
    "La perdida que persiste hasta el final de la ruta es perdida real. Como el hop anterior (%s) esta limpio, el tramo sospechoso es el que esta ENTRE los dos - normalmente un enlace o un puerto, no 'el router X'.",  // c.path.means
    "Envie este informe al soporte citando el tramo %s y la hora de la prueba.",  // c.path.action
    "El ping mide la ida y vuelta; sin una prueba en el sentido opuesto no podemos afirmar en que sentido se estan descartando los paquetes.",  // c.path.conf
    "%s: la ruta de regreso cambio durante la prueba",  // c.ttl.title
    "El TTL de respuesta vario entre %v dentro de la misma serie de pings.",  // c.ttl.measured
    "Un TTL distinto significa un numero distinto de hops en el regreso: o el trafico se esta repartiendo entre dos rutas, o la ruta cambio a mitad de la prueba. Si solo una de esas rutas esta mal, la perdida aparece y desaparece sola.",  // c.ttl.means
    "Mencione esto al soporte: deben revisar ambas rutas, no solo la que este activa cuando miren.",  // c.ttl.action
    "El TTL es un contador objetivo, sin margen de interpretacion.",  // c.ttl.conf
    "sin respuesta",  // err.noreply
    "traceroute no disponible: %v",  // err.notrace
    "traceroute no devolvio nada",  // err.notrace2
    "ningun hop respondio",  // err.nohops
    "tiempo agotado",  // err.timeout
    "Diagnostico de Red",  // app.product
    "Prueba de conectividad con los centros de datos %s: Orlando y Miami",  // app.subtitle
    "Cliente",  // lbl.client
    "Equipo ",  // lbl.machine
    "Inicio ",  // lbl.start
    "Metodo ",  // lbl.method
    "Esto tarda unos minutos. Por favor, no cierre esta ventana.",  // msg.wait
    "Informe guardado en:",  // msg.saved
    "Envie los dos archivos al soporte de %s.",  // msg.send
    "Pulse ENTER para cerrar...",  // msg.enter
    "ERROR INESPERADO:",  // msg.crash
    "Por favor, envie esta pantalla al soporte.",  // msg.crash2
    "%s - RESULTADO DE LA PRUEBA: %s",  // res.header
    "La explicacion completa de cada punto esta en el archivo .txt.",  // res.detail
    "Envie los archivos .txt y .json al soporte de %s: %s",  // send.with
    "ICMP nativo de Windows (IcmpSendEcho / iphlpapi.dll) - no requiere Administrador",  // method.win
    "no se pudo resolver %q",  // err.resolve
    "%q no es IPv4",  // err.notv4
    "IcmpCreateFile fallo: %v",  // err.icmpopen
};

// The arrays are declared without a bound so that their size comes from what is really written in
// them. With an explicit bound of kKeyCount, a forgotten entry would compile as a null pointer and
// these checks would still pass.
static_assert(std::size(kKeys) == kKeyCount);
// buildTable receives a bare pointer and cannot see how long a list is, so this check and the two
// after it are what keep its loop inside the array. A list of 127 texts would otherwise be read
// one element past its end.
static_assert(std::size(kEnglish) == kKeyCount);
// This also catches a missing comma between two texts: the compiler joins adjacent string literals
// into one, the list shrinks to 127 entries and the build stops.
static_assert(std::size(kPortuguese) == kKeyCount);
// The checks prove equal length, not correct pairing. Two swapped texts, or one dropped in one
// place and another added elsewhere, still give 128 and compile, and the affected keys then show
// the wrong text. When editing, compare the trailing key comments with kKeys as well.
static_assert(std::size(kSpanish) == kKeyCount);

// Index into LangCodes(). A plain atomic int is constant-initialised, so it is
// valid even for lookups made by other units' static initialisers, and a
// reader on another thread always sees one whole code, old or new.
std::atomic<int> currentLangIndex{0};

// Pairs kKeys[i] with texts[i] for one language and returns the finished table by value. The
// argument must point to the first of at least kKeyCount non-null strings, since the length is not
// passed and each element is read. Tables calls it once per language list, and the static_asserts
// above guarantee the length for those three.
TextTable buildTable(const char* const* texts) {
  // Local to the call, so the table is complete before anyone else can see it; readers only get it
  // through the static in Tables.
  TextTable table;
  // Makes room for all entries up front, so the table does not rehash while the loop fills it.
  // This affects speed only; the contents would be the same without it.
  table.reserve(kKeyCount);
  // emplace leaves an existing entry alone, so if a key stood twice in kKeys, the text at the
  // lower index would win and the later one would be dropped without any error. The table would
  // then hold fewer than kKeyCount entries, while Keys would still list the key twice.
  for (std::size_t i = 0; i < kKeyCount; ++i) table.emplace(kKeys[i], texts[i]);
  // A local returned by name is moved or built in place, so handing the filled table over does not
  // copy its strings.
  return table;
}

}  // namespace

// The order of the codes is part of the contract, because currentLangIndex stores a position in
// this list. Index 0 has two more roles: it is the language in force before the first SetLang
// call, and the one SetLang picks for a code it does not know. Reordering the list would change
// both. The reference stays valid until static objects are destroyed at exit.
const std::vector<std::string>& LangCodes() {
  // Built on the first call, and the language guarantees that happens once even if several threads
  // arrive together. A new code also needs its own text list, a static_assert and an entry in
  // Tables; with the code alone, CurrentLang would report the new language while lookupIn kept
  // answering in English.
  static const std::vector<std::string> codes{"en", "pt", "es"};
  // Returned by const reference: callers such as SetLang and CurrentLang share this one vector and
  // cannot change its order.
  return codes;
}

// Gives access to the full set of texts, keyed first by language code and then by text key. T
// reads it for normal lookups, and passing it to lookupIn with an explicit code gives a text in a
// chosen language without touching the process-wide one.
const LangTable& Tables() {
  // Other threads calling during the first call wait until all three tables are complete, so none
  // can see a half-filled one. The codes here must be spelled exactly as in LangCodes, since
  // lookupIn matches them as plain strings: a mismatch would not fail, it would make that language
  // fall back to English.
  static const LangTable tables{
      {"en", buildTable(kEnglish)},
      {"pt", buildTable(kPortuguese)},
      {"es", buildTable(kSpanish)},
  };
  // The object is const, so lookups need no lock after the first call. Strings reached through
  // this reference live as long as the process-wide tables do, unlike the copies that T returns.
  return tables;
}

// Lists the keys in the order they are declared in kKeys. That order cannot be recovered from the
// tables, because hash tables do not keep insertion order. It is useful wherever the whole set has
// to be walked in a stable sequence, for instance to check each language for a given key.
const std::vector<std::string>& Keys() {
  // Copies the literals into strings once, on first use. The list is taken straight from kKeys and
  // not from a built table, so it does not depend on Tables having run before it.
  static const std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
  // The same vector is returned on each call, so references and iterators into it stay valid
  // between calls.
  return keys;
}

// Finds a text in two steps: the requested language first, then English. An unknown language, a
// key missing from that language and an empty translation all lead to the second step. With the
// built-in tables, "pt" and "err.timeout" give "tempo esgotado", while "fr" and the same key give
// "timed out". It works only on its arguments and never reads the current language, so it can also
// be run on a small table built by hand.
std::string lookupIn(const LangTable& tables, std::string_view lang, std::string_view key) {
  // string_view does not convert implicitly to std::string, so the key is copied explicitly here.
  // One copy serves both searches below.
  const std::string k(key);
  // find is used instead of operator[] because the tables are const and an unknown code must not
  // create an entry. The match is exact, so "PT" or "pt-BR" does not find "pt" and goes on to
  // English.
  if (auto table = tables.find(std::string(lang)); table != tables.end()) {
    // An empty translation counts as missing, so a half-translated table shows English text rather
    // than a blank. Without the empty check the blank would be returned and the fallback below
    // would never be reached for that key.
    if (auto text = table->second.find(k); text != table->second.end() && !text->second.empty()) {
      // Returns a copy, so the result stays usable whatever happens to the tables passed in.
      return text->second;
    }
  }
  // Reached for any miss above. When the requested language is English itself, this repeats the
  // same search and simply misses again for an unknown key. The table is looked up with a check,
  // since a caller may pass a set without an "en" entry.
  if (auto english = tables.find("en"); english != tables.end()) {
    // There is no empty check here, because no further language is left to try: an empty English
    // text is returned as it is.
    if (auto text = english->second.find(k); text != english->second.end()) return text->second;
  }
  // A key unknown even in English gives an empty string, not an exception and not the key itself.
  // A misspelt key therefore shows up as a gap in the output, and a caller that needs to tell the
  // cases apart can compare its key with Keys.
  return {};
}

// Reads the current language once per call, so one text is never a mix of two languages. A series
// of T calls can still straddle a SetLang made on another thread and return texts in different
// languages. The result is a copy, so strings already fetched do not change when the language
// does: after SetLang("es"), T("conf.LOW") gives "BAJA", but an earlier "LOW" stays "LOW".
std::string T(std::string_view key) { return lookupIn(Tables(), CurrentLang(), key); }

// Looks the text up with T and then fills its placeholders from args, in order. The caller must
// supply the arguments that the text's placeholders expect, in number and type: "c.path.title"
// needs a string and then an integer, whichever language is current. The choice of language
// happens inside T, before any formatting.
std::string Tf(std::string_view key, const std::vector<FmtArg>& args) {
  // Holds the raw pattern with its placeholders still in it, for example "caminho ate %s ..." for
  // "step.3.item" while Portuguese is current. For an unknown key it is empty, and the arguments
  // then have no placeholder to go into.
  std::string text = T(key);
  // Without arguments the text is not a format: "%%" and placeholders stay
  // as written, the same as T(key).
  if (args.empty()) return text;
  // Only this path interprets the pattern. The distinction matters for texts with a literal
  // percent sign, such as "find.realloss", where "%.1f" takes the argument and the "%%" after it
  // stands for the sign itself.
  return FormatArgs(text, args);
}

// Switches the language for the whole process, so later T and Tf calls on every thread are
// affected. A code that is not in LangCodes selects English instead of keeping the previous
// language: after SetLang("es"), SetLang("fr") leads back to "en". No error is reported, so a
// caller that cares must check CurrentLang afterwards.
void SetLang(std::string_view code) {
  // Taking the list from LangCodes ties the stored number to the same vector that CurrentLang
  // indexes, so both sides agree on what each position means.
  const auto& codes = LangCodes();
  // Starts at the position of "en", which is what remains when no code matches.
  int index = 0;
  // Goes through the whole list without stopping at a match. The codes are distinct, so at most
  // one matches and the result is the same; with a repeated code the last position would win.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // An exact, case-sensitive comparison: "pt" gives 1 and "es" gives 2, while "ES", "es-MX" and
    // an empty code leave 0. Regional forms have to be reduced to the bare two-letter code before
    // the call.
    if (codes[i] == code) index = static_cast<int>(i);
  }
  // Stored once, after the search, so readers never see a temporary 0 while a valid code is being
  // looked up. Relaxed order is enough because the number does not announce any other data: the
  // lists it points into are constant and guarded by their own static initialisation. Another
  // thread may go on reading the old language for a short time.
  currentLangIndex.store(index, std::memory_order_relaxed);
}

// Returns the code that T uses for its lookups. It is "en" until the first SetLang call, whatever
// DefaultLang has detected, because detection does not write the index. To start in the detected
// language, a caller passes DefaultLang() to SetLang. The reference points into the LangCodes
// vector, so it stays valid and keeps its value after a later switch; call again to see the new
// language.
const std::string& CurrentLang() {
  // Indexing without a bounds check relies on SetLang being the only writer: it stores 0 or a
  // position it has just found in this same vector, so the value stays between 0 and 2. Any new
  // code that writes currentLangIndex must keep to that range. The cast only turns the signed
  // value into the vector's index type.
  return LangCodes()[static_cast<std::size_t>(currentLangIndex.load(std::memory_order_relaxed))];
}

// Keeps the result of language detection for the life of the process. It stays separate from the
// current language: SetLang does not change it, so it can still be used to return to the detected
// language after a switch.
const std::string& DefaultLang() {
  // DetectLang runs on the first call only, so a later change to the environment has no effect.
  // The result is stored as it comes, without comparing it with LangCodes; if it were a code not
  // in that list, passing it to SetLang would select English.
  static const std::string detected = DetectLang();
  // Hands out the stored string by reference, so repeated calls cost no new detection and no copy.
  return detected;
}

namespace {

// Runs before main: detect the language first, then build the tables, so the
// environment is read exactly once and no thread ever races the building.
// The function-local statics above keep earlier static initialisers in other
// units safe too: whichever asks first builds them.
[[maybe_unused]] const bool engineTextsReady = (DefaultLang(), Tables(), Keys(), true);

}  // namespace

}  // namespace diag
