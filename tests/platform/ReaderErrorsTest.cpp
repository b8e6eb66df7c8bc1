// The platform readers' errors: a standard-library exception met while a
// file is read becomes the platform's own, so that no library text
// ("vector::_M_default_append", "std::bad_alloc") reaches an error box.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "pictures/ReaderErrors.h"

TEST(ReaderErrorsTest, LibraryExceptionsBecomeThePlatformsOwn) {
    auto raised = [](auto load) -> std::string {
        try {
            WithReaderErrors("Image bitmap incorrecte", load);
        } catch (const EOutOfMemory& e) {
            return std::string("EOutOfMemory: ") + e.what();
        } catch (const EInvalidGraphic& e) {
            return std::string("EInvalidGraphic: ") + e.what();
        } catch (const EReadError& e) {
            return std::string("EReadError: ") + e.what();
        }
        return "nothing";
    };
    EXPECT_EQ(raised([] { throw std::length_error("vector::_M_default_append"); }),
              "EInvalidGraphic: Image bitmap incorrecte");
    EXPECT_EQ(raised([] { throw std::out_of_range("vector::_M_range_check"); }),
              "EInvalidGraphic: Image bitmap incorrecte");
    EXPECT_EQ(raised([] { throw std::bad_alloc(); }), "EOutOfMemory: Mémoire insuffisante");
    // The platform's own pass unchanged.
    EXPECT_EQ(raised([] { throw EReadError("Erreur de lecture du flux"); }), "EReadError: Erreur de lecture du flux");
    EXPECT_EQ(raised([] {}), "nothing");
}
