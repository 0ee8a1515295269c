#pragma once
// The call table as data, for tools that read JSON: one object per call record, one a line
// (JSON Lines, UTF-8, "\n" line ends), in the report's order, with the fields
//
//   date, call, name, new, speed, logon, minutes, uploads, downloads, messages, programs
//
// in this order. Texts are the log's bytes as the transcript shows them (each code page 437
// byte as its glyph, control bytes too), escaped as JSON asks.
#include "base/byte_sink.h"
#include "base/location.h"
#include "summariser/call_table.h"
#include "summariser/summary_date.h"

namespace bw {

// Writes records 1 to the last one that holds a name entry or an item, in blocks of up to
// 256 KiB; the failure of a write is raised at `where`, and no room for the block is error 14
// there.
void write_call_records_json(const CallTable& calls, const SummaryDate& date, ByteSink& sink,
                             Location where = BW_HERE);

}  // namespace bw
