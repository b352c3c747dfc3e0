// Runs the Khronos glTF-Validator on each file named and prints one line per
// file: "FILE ERRORS WARNINGS TRIANGLES", then one indented line per error or
// warning ("  CODE POINTER MESSAGE"). Resources a .gltf names are read from
// its own folder.
//   node validate_gltf.js VALIDATOR_FOLDER FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2], 'node_modules', 'gltf-validator'));

async function validate(file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 1000,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      try {
        resolve(new Uint8Array(fs.readFileSync(path.resolve(path.dirname(file), decodeURIComponent(uri)))));
      } catch (error) {
        reject(error.toString());
      }
    }),
  });
  const issues = report.issues;
  const triangles = report.info ? report.info.totalTriangleCount : -1;
  console.log(`${file} ${issues.numErrors} ${issues.numWarnings} ${triangles}`);
  for (const message of issues.messages) {
    // Severity 0 is an error, 1 a warning; infos and hints are not faults.
    if (message.severity <= 1) console.log(`  ${message.code} ${message.pointer || ''} ${message.message}`);
  }
}

(async () => {
  for (const file of process.argv.slice(3)) await validate(file);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
