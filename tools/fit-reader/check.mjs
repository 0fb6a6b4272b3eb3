#!/usr/bin/env node
// Checks FIT files with the official Garmin FIT SDK, independently of the code that wrote them.
//
//   node check.mjs [--unique-ids] [--sessions] PATH...
//
// PATH is a FIT file or a folder (its *.fit files, not recursive). For each file: isFIT,
// checkIntegrity (header CRC and file CRC) and read() without errors, and a file_id message
// with serial_number and time_created. One line per file: "ok PATH ..." or "FAIL PATH: why".
// --unique-ids also fails files whose (serial_number, time_created) another file has.
// --sessions adds, for each session message of a file, one line "session PATH" and its values
// as the SDK reads them (sport, start, times in seconds, distance in metres, ...).
// Exit 0 when every file passes, 1 when any fails, 2 for a usage error or no files at all.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { Decoder, Stream } from "@garmin/fitsdk";

const args = process.argv.slice(2);
const uniqueIds = args.includes("--unique-ids");
const sessions = args.includes("--sessions");
const paths = args.filter((a) => a !== "--unique-ids" && a !== "--sessions");
if (paths.length === 0 || paths.some((a) => a.startsWith("--"))) {
  console.error("usage: node check.mjs [--unique-ids] [--sessions] FILE_OR_FOLDER...");
  process.exit(2);
}

const files = [];
for (const p of paths) {
  if (statSync(p).isDirectory()) {
    for (const name of readdirSync(p).sort())
      if (name.toLowerCase().endsWith(".fit")) files.push(join(p, name));
  } else {
    files.push(p);
  }
}
if (files.length === 0) {
  console.error("check.mjs: no FIT files in " + paths.join(" "));
  process.exit(2);
}

function check(file) {
  const bytes = readFileSync(file);
  const decoder = new Decoder(Stream.fromBuffer(bytes));
  if (!decoder.isFIT()) return { error: "not a FIT file" };
  if (!decoder.checkIntegrity()) return { error: "integrity check failed (header or file CRC)" };
  const { messages, errors } = decoder.read({ convertDateTimesToDates: false });
  if (errors.length > 0) return { error: "read: " + errors.map((e) => e.message).join("; ") };
  const ids = messages.fileIdMesgs ?? [];
  if (ids.length !== 1) return { error: `${ids.length} file_id messages` };
  const { serialNumber, timeCreated, type } = ids[0];
  if (serialNumber === undefined || timeCreated === undefined)
    return { error: "file_id lacks serial_number or time_created" };
  const records = (messages.recordMesgs ?? []).length;
  const { manufacturer, product } = ids[0];
  const described = (messages.sessionMesgs ?? []).map((m) =>
    `sport=${m.sport} sub_sport=${m.subSport} start=${m.startTime} ` +
    `elapsed=${m.totalElapsedTime} timer=${m.totalTimerTime} distance=${m.totalDistance} ` +
    `calories=${m.totalCalories} avg_hr=${m.avgHeartRate} max_hr=${m.maxHeartRate} laps=${m.numLaps} ` +
    `lap_messages=${(messages.lapMesgs ?? []).length} events=${(messages.eventMesgs ?? []).length} ` +
    `activity_timer=${messages.activityMesgs?.[0]?.totalTimerTime} ` +
    `local=${messages.activityMesgs?.[0]?.localTimestamp}`);
  return { line: `size=${bytes.length} type=${type} serial=${serialNumber} ` +
                 `time_created=${timeCreated} records=${records} maker=${manufacturer}/${product}`,
           identity: `${serialNumber}/${timeCreated}`, sessions: described };
}

let failed = 0;
const seen = new Map();
for (const file of files) {
  let result;
  try {
    result = check(file);
  } catch (e) {
    result = { error: String(e?.message ?? e) };
  }
  if (!result.error && uniqueIds) {
    const other = seen.get(result.identity);
    if (other) result = { error: `same serial/time_created as ${other}` };
    else seen.set(result.identity, file);
  }
  if (result.error) {
    ++failed;
    console.log(`FAIL ${file}: ${result.error}`);
  } else {
    console.log(`ok ${file} ${result.line}`);
    if (sessions) for (const line of result.sessions) console.log(`session ${file} ${line}`);
  }
}
console.log(`${files.length - failed} of ${files.length} FIT files ok`);
process.exit(failed ? 1 : 0);
