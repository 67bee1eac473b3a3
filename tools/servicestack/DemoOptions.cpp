/*
 * Parses the demo services' command line into DemoOptions: one positional FOLDER plus options that
 * each take exactly one value. Each option name maps to a setter that checks and stores its value,
 * so a new option needs a map entry and a usage line. Numbers go through ParseWhole with bounds
 * chosen per option. The first bad argument stops parsing, with a message in error.
 */
#include "DemoOptions.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

#include "BannerPictures.h"

namespace demoservices {
namespace {

constexpr int64_t kLongestConfigurationDelayMs = 600000;

bool ParseWhole(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // strtoll would skip leading spaces and accept a '+', so the first character is checked here: "
  // 5" and "+5" are refused, while "-5" reaches the range check.
  if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) return false;
  // Cleared so that an ERANGE from this call, not from an earlier one, is what gets tested.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // *end must be the terminator, so "12x" fails, and a lone "-" parses nothing and leaves end on
  // the '-'. Bounds are inclusive, and value is untouched on any failure.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Stores a value; false when the text does not fit the option.
using Setter = std::function<bool(const std::string&, DemoOptions*)>;

Setter Int32Setter(int32_t DemoOptions::*field) {
  // One lambda serves five int32 fields through the member pointer; the 0 to INT32_MAX bound keeps
  // the narrowing cast lossless.
  return [field](const std::string& text, DemoOptions* options) {
    int64_t value = 0;
    if (!ParseWhole(text, 0, std::numeric_limits<int32_t>::max(), &value)) return false;
    options->*field = static_cast<int32_t>(value);
    return true;
  };
}

const std::map<std::string, Setter>& Setters() {
  // Built once on first use; the keys are the exact option spellings that ParseDemoOptions looks
  // up.
  static const std::map<std::string, Setter> setters = {
      {"--installer",
       [](const std::string& text, DemoOptions* options) {
         options->installer = text;
         // An empty path is refused, whereas --md5 and --software-version accept empty text.
         return !text.empty();
       }},
      {"--trusted-signer",
       [](const std::string& text, DemoOptions* options) {
         options->trustedSigner = text;
         return !text.empty();
       }},
      {"--md5",
       [](const std::string& text, DemoOptions* options) {
         options->md5 = text;
         return true;
       }},
      {"--software-version",
       [](const std::string& text, DemoOptions* options) {
         options->softwareVersion = text;
         return true;
       }},
      {"--install-timeout", Int32Setter(&DemoOptions::installTimeout)},
      {"--slice-num", Int32Setter(&DemoOptions::sliceNum)},
      {"--slice-size", Int32Setter(&DemoOptions::sliceSize)},
      {"--downloader-config", Int32Setter(&DemoOptions::downloaderConfig)},
      {"--additional-time", Int32Setter(&DemoOptions::additionalTime)},
      {"--rate",
       [](const std::string& text, DemoOptions* options) {
         // Parses straight into bytesPerSecond, which keeps its old value when the text is
         // refused.
         return ParseWhole(text, 0, std::numeric_limits<int64_t>::max(), &options->bytesPerSecond);
       }},
      {"--configuration-status",
       [](const std::string& text, DemoOptions* options) {
         int64_t status = 0;
         if (!ParseWhole(text, 100, 599, &status)) return false;
         options->configurationStatus = static_cast<int>(status);
         return true;
       }},
      {"--configuration-delay",
       [](const std::string& text, DemoOptions* options) {
         int64_t delay = 0;
         if (!ParseWhole(text, 0, kLongestConfigurationDelayMs, &delay)) return false;
         options->configurationDelayMs = static_cast<int32_t>(delay);
         return true;
       }},
      {"--banners",
       [](const std::string& text, DemoOptions* options) {
         int64_t count = 0;
         // Capped at kMostBanners, the highest number BannerPng draws its own picture for.
         if (!ParseWhole(text, 0, kMostBanners, &count)) return false;
         options->banners = static_cast<int32_t>(count);
         return true;
       }},
  };
  return setters;
}

}  // namespace

std::string DemoUsage() {
  return "usage: vornik-demo-services FOLDER [options]\n"
         "  --installer PATH            the product installer to serve (default: "
         "product-installer/vornik-product-installer-large beside this program,\n"
         "                              larger than the 1 MiB the installer requires)\n"
         "  --trusted-signer PEM        the installer's signing certificate, which the program\n"
         "                              is told to trust (default: signing/cert.pem beside this\n"
         "                              program, the build's test publisher; \"-\": none)\n"
         "  --md5 HEX                   digest to announce instead of the file's own\n"
         "  --software-version TEXT     Software_version of the reply (default 1.0.0.0)\n"
         "  --install-timeout SECONDS   InstallTimeout of the reply (default 600)\n"
         "  --slice-num N               Slice_num of the reply (default 0)\n"
         "  --slice-size BYTES          Slice_size of the reply (default 0)\n"
         "  --downloader-config N       Downloader_config of the reply (default 0)\n"
         "  --additional-time SECONDS   Additional_time of the reply (default 0)\n"
         "  --rate BYTES_PER_SECOND     download rate per connection (default 0: no limit)\n"
         "  --configuration-status N    answer the configuration request with N; other than\n"
         "                              200 the answer carries no configuration (default 200)\n"
         "  --configuration-delay MS    the configuration answer waits MS milliseconds,\n"
         "                              0 to 600000 (default 0)\n"
         "  --banners N                 the banner service lists N demo pictures, 0 to 9\n"
         "                              (default 0: an empty banner list)\n";
}

bool ParseDemoOptions(const std::vector<std::string>& arguments, DemoOptions* options,
                      std::string* error) {
  *options = DemoOptions();
  bool haveFolder = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Anything not starting with "--" is taken as the folder, "-x" included; a second such
    // argument or an empty string is an error.
    if (argument.rfind("--", 0) != 0) {
      if (haveFolder || argument.empty()) {
        *error = "unexpected argument \"" + argument + "\"";
        return false;
      }
      options->folder = argument;
      haveFolder = true;
      continue;
    }
    const auto setter = Setters().find(argument);
    if (setter == Setters().end()) {
      *error = "unknown option " + argument;
      return false;
    }
    if (i + 1 == arguments.size()) {
      *error = argument + " needs a value";
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so "--md5 --rate" sets md5
    // to "--rate"; a repeated option keeps its last value.
    const std::string& value = arguments[++i];
    if (!setter->second(value, options)) {
      *error = "bad value \"" + value + "\" for " + argument;
      return false;
    }
  }
  // For the arguments "--banners 3" alone every option parses, but this check still fails with "no
  // FOLDER given".
  if (!haveFolder) {
    *error = "no FOLDER given";
    return false;
  }
  return true;
}

}  // namespace demoservices
