// Builds the page template that `torvisk page` fills in: the viewer and
// three.js bundled into one script, put into page.html, and written out as a
// C++ source holding the template's bytes.
//   node build.mjs NODE_MODULES_DIR OUT.cpp
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';
import { fileURLToPath } from 'url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [modules, out] = process.argv.slice(2);
if (!modules || !out) {
  console.error('usage: node build.mjs NODE_MODULES_DIR OUT.cpp');
  process.exit(2);
}
const esbuild = createRequire(path.join(path.resolve(modules), 'noop.js'))('esbuild');

const bundle = esbuild.buildSync({
  entryPoints: [path.join(here, 'viewer.js')],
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
let script = bundle.outputFiles[0].text;
// Inside a <script> element the text must not close the element or open a
// comment the HTML parser would follow.
script = script.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
if (/<\/script|<!--|@TORVISK_/i.test(script)) {
  console.error('build.mjs: the bundled viewer holds text the page cannot carry');
  process.exit(1);
}
const template = fs.readFileSync(path.join(here, 'page.html'), 'utf8');
const parts = template.split('@TORVISK_VIEWER@');
if (parts.length !== 2) {
  console.error('build.mjs: page.html must hold @TORVISK_VIEWER@ exactly once');
  process.exit(1);
}
const page = Buffer.from(parts[0] + script + parts[1], 'utf8');

let lines = [];
for (let i = 0; i < page.length; i += 32) lines.push(Array.from(page.subarray(i, i + 32)).join(','));
const source = `// Made by web/build.mjs from web/page.html and web/viewer.js; do not edit.
#include <cstddef>

namespace torvisk {

extern const unsigned char kPageTemplate[] = {
${lines.join(',\n')}
};
extern const std::size_t kPageTemplateSize = ${page.length};

}  // namespace torvisk
`;
fs.mkdirSync(path.dirname(out), { recursive: true });
const temp = out + '.part';
fs.writeFileSync(temp, source);
fs.renameSync(temp, out);
console.log(`page template: ${page.length} bytes (viewer ${script.length})`);
