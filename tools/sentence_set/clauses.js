// What the sentence sets of bench/sentence_compare share: the two pinyin converters that give a
// clause's keys, the clause splitter, the message-catalogue reader and the hash that orders and
// halves a set.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const MAX_CHARS = 16;
// Training clauses run as long as the longest set's (the reference writing's): clauses of 14
// characters and more are where the decoder falls furthest behind, and the trainer weighs them.
const TRAINING_MAX_CHARS = 24;

function cacheDir() {
  return path.join(process.env.KV_CACHE || path.join(require('os').homedir(), '.cache', 'kavelune'), 'sentence-set');
}

// The inputs of the grammar model's training, pinned (data/grammar/inputs.tsv, written and
// checked by tools/gram_writer/grammar-inputs): {kind, name, version, sum, file} a line.
function manifest() {
  const file = path.join(__dirname, '..', '..', 'data', 'grammar', 'inputs.tsv');
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l && !l.startsWith('#')).map((l) => {
    const [kind, name, version, sum, entry] = l.split('\t');
    return { kind, name, version, sum, file: entry };
  });
}

// The version the manifest names for a package of `kind`.
function pinned(kind, name) {
  const found = manifest().find((i) => i.kind === kind && i.name === name);
  if (!found) throw new Error(`data/grammar/inputs.tsv names no ${kind} ${name}`);
  return found.version;
}

// Two converters of the npm registry that share nothing with our dictionary: pinyin-pro reads
// words in context, pinyin reads character by character. The versions of the manifest are
// installed into $KV_CACHE/sentence-set on first use and run only here.
function converters() {
  const dir = cacheDir();
  const wanted = ['pinyin-pro', 'pinyin'].map((name) => `${name}@${pinned('npm', name)}`);
  const installed = (name) => {
    const file = path.join(dir, 'node_modules', name, 'package.json');
    return fs.existsSync(file) ? `${name}@${JSON.parse(fs.readFileSync(file, 'utf8')).version}` : null;
  };
  if (!wanted.every((w) => installed(w.slice(0, w.lastIndexOf('@'))) === w)) {
    fs.mkdirSync(dir, { recursive: true });
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--save-exact', '--prefix', dir, ...wanted],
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

// The syllables both converters give for clause `c`, space-separated with ü written v (as
// typed), or null where they disagree.
function agreedReading(conv, c) {
  const a = conv.first(c);
  const b = conv.second(c);
  return a.length === [...c].length && a.every((s) => s) && a.join(' ') === b.join(' ') ? a.join(' ') : null;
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
// placeholders such as %s), `min` to `max` (16) characters long.
function clauses(text, min, max = MAX_CHARS) {
  const out = [];
  for (const run of text.split(/[^\u4e00-\u9fff]+/u)) {
    const n = [...run].length;
    if (n >= min && n <= max) out.push(run);
  }
  return out;
}

// Every distinct clause of `texts`, in the order found.
function distinctClauses(texts, min, max = MAX_CHARS) {
  const seen = new Set();
  const found = [];
  for (const text of texts) {
    for (const c of clauses(text, min, max)) {
      if (seen.has(c)) continue;
      seen.add(c);
      found.push(c);
    }
  }
  return found;
}

const hashOf = (c) => crypto.createHash('sha1').update(c).digest();
const byHash = (x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0);

// The first `wanted` clauses of `found` by the hash of their text, whatever their readings, so a
// set is a fair sample of its source.
function sample(found, wanted) {
  return found.map((c) => [hashOf(c).toString('hex'), c]).sort(byHash).slice(0, wanted).map((x) => x[1]);
}

// Set lines "clause<TAB>syllables<TAB>half" in hash order, half "tune" or "test" by a bit of the
// clause's hash, so that the halves stay the same when a source grows. `read` gives a clause's
// syllables, or null to leave it out.
function setLines(picked, read) {
  const lines = [];
  for (const c of picked) {
    const syllables = read(c);
    if (!syllables) continue;
    const h = hashOf(c);
    lines.push([h.toString('hex'), `${c}\t${syllables}\t${h[0] & 1 ? 'test' : 'tune'}`]);
  }
  return lines.sort(byHash).map((l) => l[1]);
}

// The clause column of set files; a file named FILE:test gives only the clauses of its test half
// (a set whose tune half is trained on, its test half held out).
function setClauses(files) {
  const out = [];
  for (const name of files) {
    const half = name.endsWith(':test') ? 'test' : null;
    const file = half ? name.slice(0, -':test'.length) : name;
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      const [c, , lineHalf] = line.split('\t');
      if (c && !c.startsWith('#') && (!half || lineHalf === half)) out.push(c);
    }
  }
  return out;
}

// Training lines "clause<TAB>syllables<TAB>train" of the clauses of `found` on whose reading the
// converters agree, leaving out every clause of `held` (the sets' clauses), every clause that
// holds one and every clause one holds, so that nothing of a set is trained on.
function trainingLines(found, held, conv) {
  const heldSet = new Set(held);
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
  process.stderr.write(`${lines.length} of ${found.length} clauses (${overlapping} overlap the sets, ${disagreed} read differently)\n`);
  return lines;
}

// Writes the training lines of `found` to `outFile`, leaving out the clauses of the set files
// named in `sets` (comma-separated, FILE:test for a test half alone).
function writeTraining(found, sets, outFile) {
  fs.writeFileSync(outFile, trainingLines(found, setClauses(sets.split(',')), converters()).join('\n') + '\n');
}

module.exports = {
  TRAINING_MAX_CHARS, trainingLines, writeTraining, cacheDir, manifest, pinned, converters, agreedReading, moStrings, clauses, distinctClauses, sample, setLines, setClauses };
