#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// Frees what it is handed on a thread of its own. A loaded report holds
// many thousands of small blocks; freeing them on the calling thread made
// every new load wait for the old one to be freed first.
//
// Only values that nothing else refers to may be handed over; what they
// share with other data (implicitly shared texts) is released as sharing
// allows, from any thread.
void releaseHeldInBackground(std::shared_ptr<void> held);

template <typename T> void releaseInBackground(T&& value)
{
    releaseHeldInBackground(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
}
