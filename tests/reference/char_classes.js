// The character classes of context/char_class.h as the reference's own regular
// expressions see them: one digit per code point from U+0000 to U+10FFFF.
//
//   node char_classes.js > classes
'use strict';
const classes = [
  [1, /^[\p{Lu}\p{Lt}]$/u],
  [2, /^\p{Ll}$/u],
  [3, /^[\p{Lm}\p{Lo}]$/u],
  [4, /^\p{M}$/u],
  [5, /^\p{N}$/u],
  [7, /^[\r\n]$/u],
  [6, /^\s$/u],
];
const out = Buffer.alloc(0x110000);
for (let c = 0; c < 0x110000; c++) {
  const text = String.fromCodePoint(c);
  const found = classes.find(([, pattern]) => pattern.test(text));
  out[c] = 0x30 + (found ? found[0] : 0);
}
process.stdout.write(out);
