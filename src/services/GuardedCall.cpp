/*
 * Shows the message of an otherwise unhandled exception as an error.
 */
#include "GuardedCall.h"

#include "Prompts.h"

void showException(const Exception& error)
{
    prompts().showMessage(error.message(), Prompts::MessageKind::Error);
}
