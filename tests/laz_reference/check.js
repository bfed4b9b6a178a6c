// Decodes each NAME.laz of a folder with laz-perf and compares its points,
// byte for byte, with NAME.records: what the tests' LAZ writer was given.
'use strict';
const fs = require('fs');
const path = require('path');
const { createLazPerf } = require('laz-perf');

async function main() {
  const folder = process.argv[2];
  const lazPerf = await createLazPerf();
  let passed = 0;
  let failed = 0;
  for (const name of fs.readdirSync(folder).filter((n) => n.endsWith('.laz')).sort()) {
    const file = fs.readFileSync(path.join(folder, name));
    const expected = fs.readFileSync(path.join(folder, name.replace(/\.laz$/, '.records')));
    const filePointer = lazPerf._malloc(file.length);
    lazPerf.HEAPU8.set(file, filePointer);
    const reader = new lazPerf.LASZip();
    let problem = null;
    try {
      reader.open(filePointer, file.length);
      const length = reader.getPointLength();
      const count = reader.getCount();
      if (count * length !== expected.length) {
        problem = `${count} points of ${length} bytes, ${expected.length} bytes written`;
      } else {
        const pointPointer = lazPerf._malloc(length);
        for (let i = 0; i < count && !problem; ++i) {
          reader.getPoint(pointPointer);
          const point = lazPerf.HEAPU8.subarray(pointPointer, pointPointer + length);
          if (Buffer.compare(Buffer.from(point), expected.subarray(i * length, (i + 1) * length)) !== 0) {
            problem = `point ${i + 1} differs`;
          }
        }
        lazPerf._free(pointPointer);
      }
    } catch (error) {
      problem = `laz-perf failed: ${error}`;
    }
    reader.delete();
    lazPerf._free(filePointer);
    if (problem) {
      failed += 1;
      console.log(`${name}: ${problem}`);
    } else {
      passed += 1;
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

main();
