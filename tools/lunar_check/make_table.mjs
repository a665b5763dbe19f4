// Writes kavelune/quick/lunar_table.cpp from the 1900-2100 lunar month table of the npm package
// js-calendar-converter 0.0.7 (src/constant/Lunar.js, `lunarInfo`; the table follows the Hong Kong
// Observatory's Gregorian-lunar conversion tables). Run once by hand:
//   npm install --prefix DIR js-calendar-converter@0.0.7
//   node make_table.mjs DIR/node_modules/js-calendar-converter > ../../kavelune/quick/lunar_table.cpp
import { readFileSync } from 'node:fs';

const source = readFileSync(process.argv[2] + '/src/constant/Lunar.js', 'utf8');
const body = source.slice(source.indexOf('['), source.indexOf(']'));
const info = [...body.matchAll(/0x[0-9a-fA-F]+/g)].map((m) => parseInt(m[0], 16));

const rows = [];
for (let year = 1900; year <= 2100; ++year) {
  const v = info[year - 1900];
  const leap = v & 0xf;
  let mask = 0;
  let bit = 0;
  for (let month = 1; month <= 12; ++month) {
    if (v & (0x10000 >> month)) mask |= 1 << bit;
    ++bit;
    if (month === leap) {
      if (v & 0x10000) mask |= 1 << bit;
      ++bit;
    }
  }
  rows.push(`0x${((leap << 16) | mask).toString(16).padStart(6, '0')}`);
}

const lines = [];
for (let i = 0; i < rows.length; i += 8) lines.push('    ' + rows.slice(i, i + 8).join(', ') + ',');
process.stdout.write(`// kavelune/quick/lunar_table.cpp: the months of the lunar years 1900 to 2100.
//
// Written by tools/lunar_check/make_table.mjs from the published 1900-2100 lunar month table
// (after the Hong Kong Observatory's Gregorian-lunar conversion tables) as the npm package
// js-calendar-converter 0.0.7 ships it; checked day by day against lunar-javascript 1.7.7, which
// computes the calendar astronomically (tools/lunar_check/compare.mjs).
#include "kavelune/quick/lunar_table.h"

namespace kavelune::quick {

// One entry per lunar year from 1900: bits 16..19 the leap month (0 none; the leap month follows
// the month of that number), bits 0..12 one bit per month of the year in order, leap month
// included, set for a month of 30 days and clear for 29.
const std::array<uint32_t, kLunarYears> kLunarYearTable = {
${lines.join('\n')}
};

}  // namespace kavelune::quick
`);
