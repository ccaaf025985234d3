#pragma once

#include <string>

// Text from outside (folder names, compile logs, messages) put into a page:
// escaped so it can only ever be text, and, in links, encoded so it can
// only ever name one file beside the page.
namespace HtmlText {

// `text` with &, <, >, " and ' replaced by references: safe in element
// content and in quoted attribute values alike.
std::string escape(const std::string& text);

// `name` as one relative URL path segment: every byte except the letters,
// digits and -._~ as %XX, so a '/', '?', '#' or ':' inside a folder name
// cannot change what the link points at. Browsers still read "." and ".."
// (encoded or not) as steps: callers never link such names.
std::string percentEncode(const std::string& name);

// A whole page: `body` (already HTML) under `title` (text), with the
// report's style sheet inline, so the page needs no other file, font or
// script.
std::string document(const std::string& title, const std::string& body);

}  // namespace HtmlText
