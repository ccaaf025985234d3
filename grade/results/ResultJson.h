#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "GradeResult.h"

// How "result.json" holds a grade. Each structure's fields are written by
// its to_json and read by its from_json, side by side in ResultJson.cpp: a
// new field is one line in each. Members keep the order they are written
// in, so the file reads top to bottom as before.
//
// Reading is lenient about what is absent and strict about what is there:
// a field an older file lacks keeps its default, while a field of the wrong
// kind makes the whole file unreadable (from_json throws), so a damaged
// result is named as such rather than shown with made-up figures.
using Json = nlohmann::ordered_json;

void to_json(Json& j, const GradeSettings& settings);
void from_json(const Json& j, GradeSettings& settings);
void to_json(Json& j, const CaseResult& testCase);
void from_json(const Json& j, CaseResult& testCase);
void to_json(Json& j, const ProbeEvidence& evidence);
void from_json(const Json& j, ProbeEvidence& evidence);
void to_json(Json& j, const Finding& finding);
void from_json(const Json& j, Finding& finding);
void to_json(Json& j, const GradeResult& result);
void from_json(const Json& j, GradeResult& result);

namespace ResultJson {

// The one format this grader writes and reads.
constexpr int kFormat = 1;

// `json` as file text: indented, with bytes that are not UTF-8 (overlong
// forms, surrogates and code points beyond U+10FFFF included) replaced by
// U+FFFD, so every JSON reader takes the file whatever a folder is called.
std::string text(const Json& json);

// `text` as a result: true when it is a complete result of our format,
// with `gradeKey` (when given) set to the settings key it was graded with;
// otherwise false with the reason in `error`.
bool parse(const std::string& text, GradeResult& result, std::string& error,
           std::string* gradeKey = nullptr);

// parse() on the file `path`; `error` names the file.
bool readFile(const std::string& path, GradeResult& result, std::string& error,
              std::string* gradeKey = nullptr);

}  // namespace ResultJson
