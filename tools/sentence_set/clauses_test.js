#!/usr/bin/env node
// The training clauses leave out every clause of the sets they are measured on, and of a set
// named FILE:test only its test half, with every clause that holds one of those or is held by one.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { setClauses, trainingLines } = require('./clauses');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'clauses_test.'));
try {
  const set = path.join(dir, 'sentences-x.tsv');
  fs.writeFileSync(set, '甲乙丙丁\tjia yi bing ding\ttune\n戊己庚辛\twu ji geng xin\ttest\n');
  assert.deepStrictEqual(setClauses([set]), ['甲乙丙丁', '戊己庚辛']);
  assert.deepStrictEqual(setClauses([`${set}:test`]), ['戊己庚辛']);

  // A converter pair that always agrees, so that only the held clauses decide.
  const reading = (t) => [...t].map(() => 'a');
  const conv = { first: reading, second: reading };
  const found = ['甲乙丙丁', '戊己庚辛', '己庚', '戊己庚辛壬', '子丑'];
  const cases = [
    { held: [set], want: ['子丑'] },
    { held: [`${set}:test`], want: ['甲乙丙丁', '子丑'] },
  ];
  for (const c of cases) {
    const lines = trainingLines(found, setClauses(c.held), conv).map((l) => l.split('\t')[0]);
    assert.deepStrictEqual(lines, c.want, c.held.join(','));
  }
  console.log('1 passed, 0 failed');
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
