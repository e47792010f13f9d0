// Builds the page templates that `torvisk page` fills in, and writes them out
// as a C++ source holding their bytes:
//   - the page of frozen ropes: viewer.js and three.js bundled into one
//     script, put into page.html;
//   - the page that computes its ropes: live.js, three.js and the rope model
//     (emscripten's one file, its WebAssembly inside) bundled into one
//     script, put into live.html.
//   node build.mjs NODE_MODULES_DIR PAGE_MODEL.js OUT.cpp
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';
import { fileURLToPath } from 'url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [modules, pageModel, out] = process.argv.slice(2);
if (!modules || !pageModel || !out) {
  console.error('usage: node build.mjs NODE_MODULES_DIR PAGE_MODEL.js OUT.cpp');
  process.exit(2);
}
const esbuild = createRequire(path.join(path.resolve(modules), 'noop.js'))('esbuild');

const options = (entry) => ({
  entryPoints: [path.join(here, entry)],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'eof',
  nodePaths: [path.resolve(modules)],
  absWorkingDir: here,
  write: false,
  logLevel: 'error',
});

// Inside a <script> element the text must not close the element or open a
// comment the HTML parser would follow.
function scriptText(bundle) {
  const script = bundle.outputFiles[0].text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
  if (/<\/script|<!--|@TORVISK_/i.test(script)) {
    console.error('build.mjs: a bundled viewer holds text the page cannot carry');
    process.exit(1);
  }
  return script;
}

function pageOf(html, script) {
  const template = fs.readFileSync(path.join(here, html), 'utf8');
  const parts = template.split('@TORVISK_VIEWER@');
  if (parts.length !== 2) {
    console.error(`build.mjs: ${html} must hold @TORVISK_VIEWER@ exactly once`);
    process.exit(1);
  }
  return Buffer.from(parts[0] + script + parts[1], 'utf8');
}

const frozenScript = scriptText(esbuild.buildSync(options('viewer.js')));
const frozen = pageOf('page.html', frozenScript);

const model = path.resolve(pageModel);
const liveScript = scriptText(await esbuild.build({
  ...options('live.js'),
  plugins: [{
    name: 'torvisk-page-model',
    setup(build) {
      build.onResolve({ filter: /^torvisk-page-model$/ }, () => ({ path: model }));
    },
  }],
}));
const live = pageOf('live.html', liveScript);

function bytes(name, page) {
  const lines = [];
  for (let i = 0; i < page.length; i += 32) lines.push(Array.from(page.subarray(i, i + 32)).join(','));
  return `extern const unsigned char ${name}[] = {
${lines.join(',\n')}
};
extern const std::size_t ${name}Size = ${page.length};
`;
}

const source = `// Made by web/build.mjs from web/page.html, web/viewer.js, web/live.html,
// web/live.js and the page's rope model; do not edit.
#include <cstddef>

namespace torvisk {

${bytes('kPageTemplate', frozen)}
${bytes('kLivePageTemplate', live)}
}  // namespace torvisk
`;
fs.mkdirSync(path.dirname(out), { recursive: true });
const temp = out + '.part';
fs.writeFileSync(temp, source);
fs.renameSync(temp, out);
console.log(`page templates: frozen ${frozen.length} bytes (viewer ${frozenScript.length}), ` +
  `live ${live.length} bytes (viewer and model ${liveScript.length}, model ${fs.statSync(model).size})`);
