#pragma once
// Text as the platform draws it, in a fixed set of fonts and controls, as
// one printable report: two processes that see different font sets compare
// their reports to show that the machine's fonts change no pixel.

#include <string>

// Needs the forms unit started. The first line lists the font families Qt
// sees; the rest are the drawn samples.
std::string DrawTextSamples();
// The report without its first line.
std::string SamplesOf(const std::string& report);
