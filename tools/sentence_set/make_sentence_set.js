#!/usr/bin/env node
// Builds the pinyin sentence set of bench/sentence_compare: clauses of 4 to 16 Han characters
// taken from the Simplified Chinese message catalogues (zh_CN .mo files) of installed Debian
// packages, each with the full pinyin a user would type for it.
//
//   tools/sentence_set/make_sentence_set.js [--count N] OUT.tsv [REVIEW.tsv] [CATALOGUE_DIR ...]
//
// Every distinct clause is ordered by a hash of its text and the first N (default 1400) are
// taken, whatever their readings, so the set is a fair sample of the catalogues.
//
// The readings come from two converters of the npm registry that share nothing with our
// dictionary: pinyin-pro reads words in context, pinyin reads character by character. They are
// installed into $KV_CACHE/sentence-set (npm install) on first use and run only here. A clause on
// which they agree takes that reading. A clause on which they disagree takes the reading given
// for it in REVIEW.tsv ("clause<TAB>syllables", checked by hand); clauses still undecided are
// left out and listed on stderr, so that they can be checked and added to REVIEW.tsv.
//
// Output lines: "clause<TAB>syllables<TAB>half", the syllables separated by spaces with ü
// written v (as typed), half "tune" or "test" by a hash of the clause, so that the two halves
// stay the same when the catalogues grow.
//
//   tools/sentence_set/make_sentence_set.js --training SET.tsv OUT.tsv [CATALOGUE_DIR ...]
//
// writes the training clauses of tools/gram_writer's trainer instead: every other clause of 2 to
// 16 characters on whose reading both converters agree ("clause<TAB>syllables<TAB>train"). A
// clause of SET.tsv (the sentence set), one that holds a clause of SET.tsv or one held by a
// clause of SET.tsv is left out, so that nothing of the set it is measured on is trained on.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

let MIN_CHARS = 4;
const MAX_CHARS = 16;

function converters() {
  const cache = process.env.KV_CACHE || path.join(require('os').homedir(), '.cache', 'kavelune');
  const dir = path.join(cache, 'sentence-set');
  if (!fs.existsSync(path.join(dir, 'node_modules', 'pinyin-pro'))) {
    fs.mkdirSync(dir, { recursive: true });
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--prefix', dir, 'pinyin-pro@3', 'pinyin@4'],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  const { pinyin: pro } = require(path.join(dir, 'node_modules', 'pinyin-pro'));
  const plain = require(path.join(dir, 'node_modules', 'pinyin'));
  const byChar = plain.default || plain;
  const clean = (s) => s.toLowerCase().replace(/ü/g, 'v').replace(/[^a-z]/g, '');
  return {
    first: (text) => pro(text, { toneType: 'none', type: 'array', v: true }).map(clean),
    second: (text) => byChar(text, { style: 'normal', heteronym: false, segment: false }).map((x) => clean(x[0])),
  };
}

// The translated strings of one .mo file (plural forms included).
function moStrings(file) {
  const b = fs.readFileSync(file);
  if (b.length < 28) return [];
  let le;
  if (b.readUInt32LE(0) === 0x950412de) le = true;
  else if (b.readUInt32BE(0) === 0x950412de) le = false;
  else return [];
  const u32 = (at) => (le ? b.readUInt32LE(at) : b.readUInt32BE(at));
  const count = u32(8);
  const table = u32(16);
  const out = [];
  for (let i = 0; i < count; ++i) {
    const len = u32(table + 8 * i);
    const at = u32(table + 8 * i + 4);
    if (at + len > b.length) break;
    if (i === 0 && len > 0 && b.toString('utf8', at, at + len).includes('Content-Type')) continue;  // header
    for (const s of b.toString('utf8', at, at + len).split('\0')) out.push(s);
  }
  return out;
}

// Runs of Han characters between any other characters (punctuation, Latin, digits,
// placeholders such as %s), 4 to 16 characters long.
function clauses(text) {
  const out = [];
  for (const run of text.split(/[^\u4e00-\u9fff]+/u)) {
    const n = [...run].length;
    if (n >= MIN_CHARS && n <= MAX_CHARS) out.push(run);
  }
  return out;
}

// Every distinct clause of the catalogues in `dirs`, in the order found.
function catalogueClauses(dirs) {
  const seen = new Set();
  const found = [];
  for (const dir of dirs) {
    for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.mo')).sort()) {
      for (const s of moStrings(path.join(dir, name))) {
        for (const c of clauses(s)) {
          if (seen.has(c)) continue;
          seen.add(c);
          found.push(c);
        }
      }
    }
  }
  return found;
}

function agreedReading(conv, c) {
  const a = conv.first(c);
  const b = conv.second(c);
  return a.length === [...c].length && a.every((s) => s) && a.join(' ') === b.join(' ') ? a.join(' ') : null;
}

function training(setFile, outFile, dirs) {
  MIN_CHARS = 2;
  const held = fs.readFileSync(setFile, 'utf8').split('\n').map((l) => l.split('\t')[0]).filter((c) => c);
  const heldSet = new Set(held);
  const found = catalogueClauses(dirs.length ? dirs : ['/usr/share/locale/zh_CN/LC_MESSAGES']);
  const conv = converters();
  const lines = [];
  let overlapping = 0, disagreed = 0;
  for (const c of found) {
    if (heldSet.has(c) || held.some((h) => c.includes(h) || h.includes(c))) {
      ++overlapping;
      continue;
    }
    const syllables = agreedReading(conv, c);
    if (!syllables) {
      ++disagreed;
      continue;
    }
    lines.push(`${c}\t${syllables}\ttrain`);
  }
  fs.writeFileSync(outFile, lines.join('\n') + '\n');
  process.stderr.write(`${lines.length} of ${found.length} clauses (${overlapping} overlap the set, ${disagreed} read differently)\n`);
}

function main() {
  let args = process.argv.slice(2);
  if (args[0] === '--training') {
    if (args.length < 3) {
      process.stderr.write('usage: make_sentence_set.js --training SET.tsv OUT.tsv [CATALOGUE_DIR ...]\n');
      process.exit(2);
    }
    training(args[1], args[2], args.slice(3));
    return;
  }
  let wanted = 1400;
  if (args[0] === '--count') {
    wanted = Number(args[1]);
    args = args.slice(2);
  }
  const [outFile, reviewFile, ...dirs] = args;
  if (!outFile) {
    process.stderr.write('usage: make_sentence_set.js OUT.tsv [REVIEW.tsv] [CATALOGUE_DIR ...]\n');
    process.exit(2);
  }
  const catalogueDirs = dirs.length ? dirs : ['/usr/share/locale/zh_CN/LC_MESSAGES'];
  const review = new Map();
  if (reviewFile && fs.existsSync(reviewFile)) {
    for (const line of fs.readFileSync(reviewFile, 'utf8').split('\n')) {
      if (!line || line.startsWith('#')) continue;
      const [clause, syllables] = line.split('\t');
      if (clause && syllables) review.set(clause, syllables.trim());
    }
  }
  const found = catalogueClauses(catalogueDirs);
  const hash = (c) => crypto.createHash('sha1').update(c).digest();
  const picked = found.map((c) => [hash(c).toString('hex'), c]).sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0))
                      .slice(0, wanted).map((x) => x[1]);
  const conv = converters();
  const lines = [];
  let agreed = 0, reviewed = 0, left = 0;
  for (const c of picked) {
    let syllables = agreedReading(conv, c);
    if (syllables) {
      ++agreed;
    } else if (review.has(c)) {
      syllables = review.get(c);
      ++reviewed;
    } else {
      process.stderr.write(`${c}\t${conv.first(c).join(' ')}\t${conv.second(c).join(' ')}\n`);
      ++left;
      continue;
    }
    const h = hash(c);
    lines.push([h.toString('hex'), `${c}\t${syllables}\t${h[0] & 1 ? 'test' : 'tune'}`]);
  }
  lines.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
  fs.writeFileSync(outFile, lines.map((l) => l[1]).join('\n') + '\n');
  process.stderr.write(`${lines.length} of ${found.length} clauses (${agreed} agreed, ${reviewed} checked by hand, ${left} left out)\n`);
}

main();
