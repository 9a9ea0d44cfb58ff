/*
 * Wraps a trimmed instruction in a prompt that asks for the text alone.
 */
#include "AI.h"

#include "Text.h"

namespace AI {

std::string task(std::string_view instruction) {
    return "Do this with the text: " + Text::trimmed(instruction) +
           ". If the result is a new version of the text, reply with that alone.";
}

} // namespace AI
