/*
 * Turns outside text into page content. escape replaces the five characters HTML reads as markup
 * with references, percentEncode turns a name into one URL path segment of plain bytes and %XX
 * codes, and document wraps a finished body in a whole page with the inline style sheet. The three
 * do not call one another, except that document escapes the title; the body goes in as given, so
 * callers escape any outside text in it first.
 */
#include "HtmlText.h"

namespace HtmlText {

std::string escape(const std::string& text) {
  std::string out;
  // The output is at least as long as the input, and each special character makes it longer: "a<b"
  // becomes "a&lt;b".
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string percentEncode(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps bytes above 0x7F positive, so c >> 4 and c & 15 both
  // index kHex within 0..15. A space becomes "%20", '/' becomes "%2F" and a Latin-1 byte 0xE9
  // becomes "%E9".
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

// System fonts only; statuses carry a word and a colour, never a colour alone.
const char kStyle[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.5em; margin: 0 0 .5em; }
h2 { font-size: 1.15em; margin: 1.5em 0 .4em; }
table { border-collapse: collapse; margin-bottom: .6em; }
th, td { text-align: left; vertical-align: top; padding: .3em .6em; border-bottom: 1px solid #ddd; }
table.settings th { font-weight: normal; color: #555; }
table.results th { background: #f0f0f0; position: sticky; top: 0; }
td.number { text-align: right; white-space: nowrap; }
.status { font-weight: bold; white-space: nowrap; }
.message { font-weight: normal; font-size: .85em; color: #444; max-width: 24em; }
.stale { font-weight: bold; font-size: .85em; color: #8a4b00; max-width: 24em; }
.passed .status, .status.passed, h2.passed { color: #176a26; }
.failed .status, .status.failed, h2.failed { color: #a11; }
.other .status, .status.other { color: #8a4b00; }
img { background: #000; display: block; border: 1px solid #888; }
figure { display: inline-block; margin: 0 1em 1em 0; }
figcaption { font-size: .9em; color: #555; }
pre.log { background: #f6f6f6; border: 1px solid #ddd; padding: .6em; white-space: pre-wrap; }
.note { color: #555; }
)";

}  // namespace

std::string document(const std::string& title, const std::string& body) {
  // The style sheet goes into the head as is; kStyle is a constant, so it needs no escaping.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body +
         "</body>\n</html>\n";
}

}  // namespace HtmlText
