#pragma once
// The platform's run-time helpers: the exception family, formatting, number
// and string conversions, file-name helpers and the shared arithmetic.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform_messages {
inline constexpr const char* ReadError = "Erreur de lecture du flux";
inline constexpr const char* WriteError = "Erreur d'écriture dans le flux";
inline constexpr const char* FOpenError = "Impossible d'ouvrir le fichier %s";
inline constexpr const char* FCreateError = "Impossible de créer le fichier %s";
inline constexpr const char* OutOfResources = "Plus de ressources système";
inline constexpr const char* OutOfMemory = "Mémoire insuffisante";
inline constexpr const char* InvalidInteger = "'%s' n'est pas une valeur entière correcte";
inline constexpr const char* InvalidFloat = "'%s' n'est pas une valeur en virgule flottante correcte";
inline constexpr const char* ListIndexError = "Indice de liste hors limites (%d)";
inline constexpr const char* AssignError = "Impossible d'assigner un %s à un %s";
inline constexpr const char* OperationAborted = "Opération abandonnée";
}  // namespace platform_messages

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};

#define PLATFORM_EXCEPTION(Name, Base)                 \
    class Name : public Base {                         \
    public:                                            \
        using Base::Base;                              \
    };

PLATFORM_EXCEPTION(EAbort, Exception)
PLATFORM_EXCEPTION(EConvertError, Exception)
PLATFORM_EXCEPTION(EInvalidGraphic, Exception)
PLATFORM_EXCEPTION(EInvalidGraphicOperation, Exception)
PLATFORM_EXCEPTION(EStreamError, Exception)
PLATFORM_EXCEPTION(EReadError, EStreamError)
PLATFORM_EXCEPTION(EWriteError, EStreamError)
PLATFORM_EXCEPTION(EFOpenError, EStreamError)
PLATFORM_EXCEPTION(EFCreateError, EStreamError)
PLATFORM_EXCEPTION(EOutOfMemory, Exception)
PLATFORM_EXCEPTION(EOutOfResources, Exception)
PLATFORM_EXCEPTION(EListError, Exception)
PLATFORM_EXCEPTION(ERegistryException, Exception)
PLATFORM_EXCEPTION(EThread, Exception)

#undef PLATFORM_EXCEPTION

// Raises EAbort with the platform's message; the application drops it silently.
[[noreturn]] void Abort();

// One argument of Format: a string or an integer.
using FormatArg = std::variant<std::string_view, long long>;

// Formats with %s, %d, %u, %x and %% as the platform's Format does.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);

int StrToInt(const std::string& text);
int StrToIntDef(const std::string& text, int fallback);
std::string IntToStr(long long value);
// Parses with '.' as the decimal separator, whatever the locale.
double StrToFloat(const std::string& text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);

// File names: "/" separates folders; the extension keeps its leading dot.
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);
std::string IncludeTrailingPathDelimiter(std::string_view path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Rounds to the nearest integer, halves to the even neighbour.
long long Round(double value);
// (a * b) / c with a 64-bit product, rounded to nearest; -1 when c is 0 or
// the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);
