// Put at the top of the module's factory. The module reads its WebAssembly
// from the data: URI it carries; with no fetch in reach it decodes it itself
// instead of fetching that URI, which the page's content policy would refuse
// (and report).
var fetch;
