// Compares our lunar dates with lunar-javascript, which computes the calendar astronomically and
// shares no data with our table. Developer tool, not part of the build or of CI:
//   npm install --prefix DIR lunar-javascript@1.7.7
//   build/native/tools/lunar_check/kv_lunar_dump | NODE_PATH=DIR/node_modules node tools/lunar_check/compare.mjs
// (tools/lunar_check/run.sh does both).
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';

const require = createRequire(import.meta.url);
const { Solar } = require('lunar-javascript');

let days = 0;
let mismatches = 0;
for await (const line of createInterface({ input: process.stdin })) {
  const [date, ...rest] = line.split(' ');
  const [y, m, d] = date.split('-').map(Number);
  const lunar = Solar.fromYmd(y, m, d).getLunar();
  const want = `${lunar.getYear()} ${Math.abs(lunar.getMonth())} ${lunar.getDay()} ${lunar.getMonth() < 0 ? 1 : 0}`;
  const got = rest.join(' ');
  ++days;
  if (got !== want) {
    ++mismatches;
    if (mismatches <= 50) console.log(`${date}: ours ${got}, lunar-javascript ${want}`);
  }
}
console.log(`${days} days compared, ${mismatches} mismatches`);
process.exit(mismatches === 0 && days > 0 ? 0 : 1);
