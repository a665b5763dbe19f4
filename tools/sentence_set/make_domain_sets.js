#!/usr/bin/env node
// Builds the pinyin sentence sets of kinds of text other than the message catalogues, one file
// per kind (bench/data/sentences-KIND.tsv, the form of bench/data/sentences.tsv), from Chinese
// text in packages of Debian's archive:
//
//   poetry    Tang and Song poems (fortunes-zh: tang300, song100), the title and author lines left out
//   fiction   the lore, story and dialogue of a game (wesnoth-1.16-data's zh_CN catalogues of the
//             units' descriptions, the tutorial, the multiplayer scenarios and two add-on eras)
//   userdocs  a desktop's user help (gnome-user-docs, the zh_CN pages, markup left out)
//   reference reference writing: the element, instrument and term entries of a chemistry
//             reference (kalzium-data's zh_CN catalogue) and the object and term notes of a
//             planetarium (kstars-data's), strings of 30 Han characters or more (not the
//             programs' labels); clauses of 4 to 24 characters, so that long ones are measured
//             too. Trained on beside its tune half, its test half held out (neither trained nor
//             tuned on); with --reference only, into OUT_DIR (bench/data by default)
//   manuals   Debian's own manuals (debian-reference, debian-faq, maint-guide), kept out of every
//             choice and of training: with --held-out only, into OUT_DIR (no default, so that
//             it never lands beside the sets the model is chosen on), for a check afterwards
//
//   tools/sentence_set/make_domain_sets.js [--count N] [--held-out | --reference] [OUT_DIR]
//   tools/sentence_set/make_domain_sets.js --training SET.tsv[,SET.tsv...] OUT.tsv
//
// The packages, in the versions data/grammar/inputs.tsv names for the kinds trained on, are
// fetched with apt-get download into $KV_CACHE/sentence-set/debs and only the
// files named above are unpacked. Per kind, every distinct clause of 4 to 16 Han characters is
// ordered by a hash of its text and the first N (default 1000) taken; a clause on whose reading
// the two converters of clauses.js disagree is left out (no clause of these sets is checked by
// hand), and the rest split into the tune and test halves by the hash, as in sentences.tsv.
// --training writes the training clauses of tools/gram_writer's trainer from the same texts of
// poetry, fiction, userdocs and reference instead, as make_sentence_set.js --training does from
// the catalogues: every clause of 2 to 24 characters that is not in a SET.tsv (nor holds or is
// held by one; SET.tsv:test names a test half alone) and on whose reading the converters agree.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const {
  TRAINING_MAX_CHARS, cacheDir, converters, agreedReading, moStrings, distinctClauses, sample, setLines, writeTraining,
  pinned,
} = require('./clauses');

function walk(dir, out = []) {
  if (!fs.existsSync(dir)) return out;
  for (const name of fs.readdirSync(dir).sort()) {
    const p = path.join(dir, name);
    if (fs.statSync(p).isDirectory()) walk(p, out);
    else out.push(p);
  }
  return out;
}

// The files of `pkg` that match `patterns` (tar wildcards), unpacked once under the cache. A
// training input is the version data/grammar/inputs.tsv names (the held-out manuals, never
// trained on, are whatever the archive has).
function unpacked(pkg, patterns, training = true) {
  const debs = path.join(cacheDir(), 'debs');
  const version = training ? pinned('deb', pkg) : null;
  // apt-get download names the file PACKAGE_VERSION_ARCH.deb, an epoch's colon written %3a.
  const prefix = version ? `${pkg}_${version.replace(':', '%3a')}_` : `${pkg}_`;
  const root = path.join(cacheDir(), 'text', pkg);
  const done = path.join(root, '.done');
  if (!fs.existsSync(done) || !fs.readFileSync(done, 'utf8').startsWith(prefix)) {
    fs.mkdirSync(debs, { recursive: true });
    let deb = fs.readdirSync(debs).find((n) => n.startsWith(prefix) && n.endsWith('.deb'));
    if (!deb) {
      execFileSync('apt-get', ['download', '-qq', version ? `${pkg}=${version}` : pkg],
                   { cwd: debs, stdio: ['ignore', 'ignore', 'inherit'] });
      deb = fs.readdirSync(debs).find((n) => n.startsWith(prefix) && n.endsWith('.deb'));
    }
    if (!deb) throw new Error(`apt-get download ${pkg} gave no package`);
    fs.rmSync(root, { recursive: true, force: true });
    fs.mkdirSync(root, { recursive: true });
    const tar = ['-x', '-C', root, '--wildcards', '--no-anchored', ...patterns];
    execFileSync('sh', ['-c', 'dpkg-deb --fsys-tarfile "$0" | tar "$@"', path.join(debs, deb), ...tar],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    fs.writeFileSync(path.join(root, '.done'), `${deb}\n`);
  }
  return root;
}

const noEscapes = (t) => t.replace(/\x1b\[[0-9;]*m/g, '');
const noMarkup = (t) => t.replace(/<[^>]*>/g, ' ').replace(/&[a-z]+;/g, ' ');

const kinds = {
  poetry: () => {
    const root = unpacked('fortunes-zh', ['*/fortunes/tang300', '*/fortunes/song100']);
    return walk(root).filter((f) => /\/(tang300|song100)$/.test(f))
      .map((f) => noEscapes(fs.readFileSync(f, 'utf8')).split('\n').filter((l) => !/题目|作者/.test(l)).join('\n'));
  },
  fiction: () => {
    const domains = ['units', 'tutorial', 'multiplayer', 'anl', 'wc'];
    const root = unpacked('wesnoth-1.16-data', domains.map((d) => `*/zh_CN/LC_MESSAGES/wesnoth-${d}.mo`));
    return walk(root).filter((f) => f.endsWith('.mo')).flatMap(moStrings);
  },
  userdocs: () => {
    const root = unpacked('gnome-user-docs', ['*/help/zh_CN/*.page']);
    return walk(root).filter((f) => f.endsWith('.page')).map((f) => noMarkup(fs.readFileSync(f, 'utf8')));
  },
  reference: () => {
    const texts = [];
    for (const [pkg, catalogue] of [['kalzium-data', 'kalzium'], ['kstars-data', 'kstars']]) {
      const root = unpacked(pkg, [`*/zh_CN/LC_MESSAGES/${catalogue}.mo`]);
      // Entries and notes, not the programs' labels and messages: strings of 30 Han characters or more.
      const written = (t) => (t.match(/[\u4e00-\u9fff]/gu) || []).length >= 30;
      for (const f of walk(root).filter((f) => f.endsWith('.mo'))) texts.push(...moStrings(f).map(noMarkup).filter(written));
    }
    return texts;
  },
  manuals: () => {
    const texts = [];
    for (const pkg of ['debian-reference-zh-cn', 'debian-faq-zh-cn', 'maint-guide-zh-cn']) {
      const root = unpacked(pkg, ['*.html'], false);
      for (const f of walk(root).filter((f) => f.endsWith('.html'))) texts.push(noMarkup(fs.readFileSync(f, 'utf8')));
    }
    return texts;
  },
};

function main() {
  let args = process.argv.slice(2);
  if (args[0] === '--training') {
    if (args.length < 3) {
      process.stderr.write('usage: make_domain_sets.js --training SET.tsv[,SET.tsv...] OUT.tsv\n');
      process.exit(2);
    }
    const trained = ['poetry', 'fiction', 'userdocs', 'reference'];
    const found = distinctClauses(trained.flatMap((kind) => kinds[kind]()), 2, TRAINING_MAX_CHARS);
    writeTraining(found, args[1], args[2]);
    return;
  }
  let wanted = 1000;
  let heldOut = false;
  let reference = false;
  for (;;) {
    if (args[0] === '--count') {
      wanted = Number(args[1]);
      args = args.slice(2);
    } else if (args[0] === '--held-out') {
      heldOut = true;
      args = args.slice(1);
    } else if (args[0] === '--reference') {
      reference = true;
      args = args.slice(1);
    } else {
      break;
    }
  }
  if (heldOut && !args[0]) {
    process.stderr.write('usage: make_domain_sets.js --held-out OUT_DIR\n');
    process.exit(2);
  }
  const outDir = args[0] || path.join(__dirname, '..', '..', 'bench', 'data');
  const conv = converters();
  const names = heldOut ? ['manuals'] : reference ? ['reference'] : ['poetry', 'fiction', 'userdocs'];
  for (const kind of names) {
    const found = distinctClauses(kinds[kind](), 4, kind === 'reference' ? 24 : undefined);
    let left = 0;
    const lines = setLines(sample(found, wanted), (c) => agreedReading(conv, c) || (++left, null));
    const out = path.join(outDir, `sentences-${kind}.tsv`);
    fs.writeFileSync(out, lines.join('\n') + '\n');
    const test = lines.filter((l) => l.endsWith('\ttest')).length;
    process.stderr.write(`${kind}: ${lines.length} of ${found.length} clauses (${left} read differently), ` +
                         `${lines.length - test} tune and ${test} test, in ${out}\n`);
  }
}

main();
