/*
 * Sums the fixed record, the lengths of its texts and an entry for each argument and changed file;
 * no text is read, so long ones cost no more than short ones.
 */
#include "state/event_bytes.hpp"

#include <optional>
#include <string>

namespace vw {

namespace {

// The optional's string object already lies inside sizeof(Event), so only its characters are
// added.
std::size_t text_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

std::size_t event_bytes(const Event& event) {
    std::size_t bytes = sizeof(Event) + event.key.size() + event.function.size() + event.backend.size() +
                        event.model.size() + text_bytes(event.problem) + text_bytes(event.reply) +
                        text_bytes(event.value) + text_bytes(event.error) + event.agent.size() + event.task.size() +
                        event.returns.size() + text_bytes(event.session) + event.tool.size() + event.target.size() +
                        event.result.size();
    // The elements lie outside the record, so each adds its own string objects too.
    for (const auto& [name, text] : event.inputs) bytes += sizeof(Pairs::value_type) + name.size() + text.size();
    for (const std::string& file : event.files_changed) bytes += sizeof(std::string) + file.size();
    return bytes;
}

}  // namespace vw
