// How the reference's pattern splits each file named on standard input (one path a
// line) before byte pairs are merged: the UTF-8 length of each piece, on one line per
// file. The file is read as tests/reference/token_counts.js reads it.
//
//   node pieces.js NODE_MODULES ENCODING < paths
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, encoding] = process.argv.slice(2).map((arg, i) => (i === 0 ? path.resolve(arg) : arg));
const ranks = require(path.join(modules, 'js-tiktoken', 'dist', 'ranks', `${encoding}.cjs`));
const pattern = new RegExp(ranks.pat_str, 'ug');
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const encoder = new TextEncoder();

const paths = fs.readFileSync(0, 'utf8').split('\n').filter((line) => line !== '');
const lines = paths.map((file) => {
  const text = decoder.decode(fs.readFileSync(file));
  return [...text.matchAll(pattern)].map((match) => encoder.encode(match[0]).length).join(' ');
});
process.stdout.write(lines.map((line) => `${line}\n`).join(''));
