// The JavaScript peer of the Sepafil benchmark: the same source file turned
// into the same kind of SEPA file by the npm package "sepa", used as a black
// box through its documented interface.
//   node pair.cjs <node_modules folder> VIR|PRE 2009|2019 source cible
'use strict';
const fs = require('fs');
const [dossierModules, , version, source, cible] = process.argv.slice(2);
const SEPA = require(require.resolve('sepa', { paths: [dossierModules] }));
if (typeof SEPA.enableValidations === 'function')
  SEPA.enableValidations(false); // Sepafil checks and warns, it does not refuse
const lignes = new TextDecoder('windows-1252').decode(fs.readFileSync(source)).split(/\r\n|\n|\r/);
if (lignes.length && lignes[lignes.length - 1] === '') lignes.pop();
const virement = lignes[0] === 'VIR';
const format = virement ? (version === '2019' ? 'pain.001.001.09' : 'pain.001.001.03')
                        : (version === '2019' ? 'pain.008.001.08' : 'pain.008.001.02');
const doc = new SEPA.Document(format);
doc.grpHdr.id = lignes[1];
doc.grpHdr.created = new Date(lignes[2]);
doc.grpHdr.initiatorName = lignes[3];
const info = doc.createPaymentInfo();
info.id = lignes[4];
if (virement) {
  info.requestedExecutionDate = new Date(lignes[5]);
  info.debtorName = lignes[6];
  info.debtorIBAN = lignes[7];
  info.debtorBIC = lignes[8];
} else {
  info.collectionDate = new Date(lignes[5]);
  info.creditorName = lignes[6];
  info.creditorIBAN = lignes[7];
  info.creditorBIC = lignes[8];
  info.creditorId = lignes[9];
}
doc.addPaymentInfo(info);
for (let i = virement ? 9 : 10; i < lignes.length; ++i) {
  const c = lignes[i].split('|');
  const tx = info.createTransaction();
  tx.end2endId = c[0];
  tx.amount = Number(c[1]);
  if (virement) {
    tx.creditorBIC = c[2];
    tx.creditorName = c[3];
    tx.creditorIBAN = c[4];
  } else {
    tx.debtorBIC = c[2];
    tx.debtorName = c[3];
    tx.debtorIBAN = c[4];
    tx.mandateSignatureDate = new Date(c[5]);
    tx.mandateId = c[6];
  }
  info.addTransaction(tx);
}
fs.writeFileSync(cible, doc.toString());
