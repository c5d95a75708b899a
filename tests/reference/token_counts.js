// The reference token counts: js-tiktoken, as pinned in scripts/npm-packages.txt, run
// by node on each file named on standard input (one path a line).
//
//   node token_counts.js NODE_MODULES ENCODING < paths
//
// Prints each file's count on a line of its own, in the order named. A file's bytes are
// read as the WHATWG decoder reads them (ill-formed UTF-8 becomes U+FFFD), keeping a
// leading byte-order mark as a character; the texts of special tokens count as
// ordinary text.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, encoding] = process.argv.slice(2).map((arg, i) => (i === 0 ? path.resolve(arg) : arg));
const { Tiktoken } = require(path.join(modules, 'js-tiktoken', 'dist', 'lite.cjs'));
const ranks = require(path.join(modules, 'js-tiktoken', 'dist', 'ranks', `${encoding}.cjs`));
const encoder = new Tiktoken(ranks);
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

const paths = fs.readFileSync(0, 'utf8').split('\n').filter((line) => line !== '');
const counts = paths.map((file) => encoder.encode(decoder.decode(fs.readFileSync(file)), [], []).length);
process.stdout.write(counts.map((count) => `${count}\n`).join(''));
