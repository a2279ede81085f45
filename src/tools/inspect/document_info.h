#pragma once
// What `kelvanto info` reports about a loaded document: a JSON object for
// scripts and tests, and a readable summary for people. Both read the
// document only; no window, context or device resource is involved.
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace Document {
class DocumentC;
}

namespace Tools {

// `result` is the loader's code; the document may be partly loaded when it
// is not 0, and everything that was read is reported.
//
// Texts are the document's bytes, which need not be UTF-8: dump the JSON
// with a replacing error handler (document_json_text does). The summary
// has control characters and bytes that are not UTF-8 escaped as \xNN.
nlohmann::json document_to_json(const Document::DocumentC& document, int result);
// The text of document_to_json dumped with two spaces of indent, written a
// layer at a time: its cost is about the size of the output, where the tree
// would be tens of times that. document_json_text collects it.
void write_document_json(std::ostream& out, const Document::DocumentC& document, int result);
std::string document_json_text(const Document::DocumentC& document, int result);
std::string document_summary(const Document::DocumentC& document, int result);

}  // namespace Tools
