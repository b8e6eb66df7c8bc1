#pragma once
// The platform's picture readers raise only the platform's exceptions. A
// failed allocation, or a container's length or range error met while a
// file is read, becomes EOutOfMemory or the reader's own EInvalidGraphic, so
// that no text of the standard library ever reaches an error box.

#include <new>
#include <stdexcept>

#include "Graphics.h"
#include "SysUtils.h"

template <class Load>
void WithReaderErrors(const char* invalidMessage, Load&& load) {
    try {
        load();
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(platform_messages::OutOfMemory);
    } catch (const std::exception&) {
        throw EInvalidGraphic(invalidMessage);
    }
}
