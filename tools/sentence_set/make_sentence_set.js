#!/usr/bin/env node
// Builds the pinyin sentence set of bench/sentence_compare: clauses of 4 to 16 Han characters
// taken from the Simplified Chinese message catalogues (zh_CN .mo files) of installed Debian
// packages, each with the full pinyin a user would type for it.
//
//   tools/sentence_set/make_sentence_set.js [--count N] OUT.tsv [REVIEW.tsv] [CATALOGUE_DIR ...]
//
// Without CATALOGUE_DIR the catalogues are those data/grammar/inputs.tsv names.
//
// Every distinct clause is ordered by a hash of its text and the first N (default 1400) are
// taken, whatever their readings, so the set is a fair sample of the catalogues.
//
// The readings come from the two converters of clauses.js. A clause on which they agree takes
// that reading. A clause on which they disagree takes the reading given
// for it in REVIEW.tsv ("clause<TAB>syllables", checked by hand); clauses still undecided are
// left out and listed on stderr, so that they can be checked and added to REVIEW.tsv.
//
// Output lines: "clause<TAB>syllables<TAB>half", the syllables separated by spaces with ü
// written v (as typed), half "tune" or "test" by a hash of the clause, so that the two halves
// stay the same when the catalogues grow.
//
//   tools/sentence_set/make_sentence_set.js --training SET.tsv[,SET.tsv...] OUT.tsv [CATALOGUE_DIR ...]
//
// writes the training clauses of tools/gram_writer's trainer instead: every other clause of 2 to
// 24 characters on whose reading both converters agree ("clause<TAB>syllables<TAB>train"). A
// clause of a SET.tsv (the sentence sets, tools/sentence_set/make_domain_sets.js's too), one that
// holds a clause of one or one held by a clause of one is left out, so that nothing of the sets
// it is measured on is trained on.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  TRAINING_MAX_CHARS, converters, agreedReading, moStrings, distinctClauses, sample, setLines, writeTraining, manifest,
} = require('./clauses');

// The catalogues of `dirs` by name; without dirs, those data/grammar/inputs.tsv names (the
// installed ones the shipped set and training were made from; tools/gram_writer/grammar-inputs
// checks that they are unchanged).
function catalogueFiles(dirs) {
  if (!dirs.length) return manifest().filter((i) => i.kind === 'catalogue').map((i) => i.file).sort();
  return dirs.flatMap((dir) => fs.readdirSync(dir).filter((n) => n.endsWith('.mo')).sort().map((n) => path.join(dir, n)));
}

// Every distinct clause of at least `min` characters of the catalogues, in the order found.
function catalogueClauses(dirs, min, max) {
  const texts = [];
  for (const file of catalogueFiles(dirs)) texts.push(...moStrings(file));
  return distinctClauses(texts, min, max);
}

function training(setFile, outFile, dirs) {
  writeTraining(catalogueClauses(dirs, 2, TRAINING_MAX_CHARS), setFile, outFile);
}

function main() {
  let args = process.argv.slice(2);
  if (args[0] === '--training') {
    if (args.length < 3) {
      process.stderr.write('usage: make_sentence_set.js --training SET.tsv[,SET.tsv...] OUT.tsv [CATALOGUE_DIR ...]\n');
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
  const review = new Map();
  if (reviewFile && fs.existsSync(reviewFile)) {
    for (const line of fs.readFileSync(reviewFile, 'utf8').split('\n')) {
      if (!line || line.startsWith('#')) continue;
      const [clause, syllables] = line.split('\t');
      if (clause && syllables) review.set(clause, syllables.trim());
    }
  }
  const found = catalogueClauses(dirs, 4);
  const conv = converters();
  let agreed = 0, reviewed = 0, left = 0;
  const lines = setLines(sample(found, wanted), (c) => {
    let syllables = agreedReading(conv, c);
    if (syllables) {
      ++agreed;
    } else if (review.has(c)) {
      syllables = review.get(c);
      ++reviewed;
    } else {
      process.stderr.write(`${c}\t${conv.first(c).join(' ')}\t${conv.second(c).join(' ')}\n`);
      ++left;
    }
    return syllables;
  });
  fs.writeFileSync(outFile, lines.join('\n') + '\n');
  process.stderr.write(`${lines.length} of ${found.length} clauses (${agreed} agreed, ${reviewed} checked by hand, ${left} left out)\n`);
}

main();
