/*
 * Maps each table outcome to the fixed lowercase name reports use.
 */
#include "conversion/RunResult.h"

namespace conversion {

const char* outcomeName(TableOutcome outcome) {
    switch (outcome) {
    case TableOutcome::Copied: return "copied";
    case TableOutcome::NotFound: return "not_found";
    case TableOutcome::Skipped: return "skipped";
    case TableOutcome::View: return "skipped_view";
    case TableOutcome::Sequence: return "skipped_sequence";
    case TableOutcome::Failed: return "failed";
    case TableOutcome::Interrupted: return "interrupted";
    case TableOutcome::InDoubt: return "in_doubt";
    case TableOutcome::NotStarted: return "not_started";
    }
    // Reached only by a value outside the listed enumerators, which then reads as failed.
    return "failed";
}

}  // namespace conversion
