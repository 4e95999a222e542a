#pragma once

// The helper's readers of a file's content for understanding: the text of a PDF document, the text recognised in
// an image, and the small upright JPEG of an image that a vision model is sent.

#include <string>

namespace zelvo::helper {

/// --pdf-text -- FILE: {"text": the pages' texts joined by "\n"} or {"unreadable": why}.
int pdfTextCommand(int argc, char **argv, const std::string &path);
/// --recognize -- FILE: {"lines": [the recognised text lines in reading order]} or {"unreadable": why}.
int recognizeCommand(int argc, char **argv, const std::string &path);
/// --vision-jpeg SIZE -- FILE: the JPEG bytes, or no output when the image cannot be read.
int visionJpegCommand(int argc, char **argv, const std::string &path, int maxEdge);

} // namespace zelvo::helper
