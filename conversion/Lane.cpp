/*
 * Builds a lane's links and the objects that work on them. The first lane borrows the run's source
 * and destination links. A further lane opens two links of its own, configured like the first
 * lane's and named after them with the lane number appended. In both cases the destination session
 * is set once the destination link is fixed.
 */
#include "conversion/Lane.h"

#include <string>

namespace conversion {

namespace {

db::RowStream::Limits streamLimits(const CopyOptions& options) {
    // The last limit is fixed here; the others come from the options.
    return {options.readRows, options.readBytes, options.readAhead, options.readAheadBytes, 86400};
}

std::unique_ptr<db::Connection> linkLike(const db::Connection& like, const std::string& name) {
    auto link = std::make_unique<db::Connection>(name);
    // The settings go in before connect, so the login uses them.
    link->setLinkSettings(like.linkSettings());
    link->connect();
    return link;
}

}  // namespace

Lane::Lane(db::Connection& source, db::Connection& destination, const values::RegionalSettings& regional,
           RunObserver& observer, const CopyOptions& options)
    : source(source),
      reader{"tbParadox", source, regional},
      stream(source, streamLimits(options)),
      destination(destination),
      ticker(observer),
      observer_(&observer) {
    session_.emplace(destination);
}

// ownSource_ and ownDestination_ are declared before the reference members, so they are built
// first and the references bind to live links.
Lane::Lane(const Lane& first, int number, const values::RegionalSettings& regional, RunObserver& observer,
           const CopyOptions& options)
    : ownSource_(linkLike(first.source, first.source.name() + "-" + std::to_string(number))),
      ownDestination_(linkLike(first.destination, first.destination.name() + "-" + std::to_string(number))),
      source(*ownSource_),
      reader{"tbParadox", *ownSource_, regional},
      stream(*ownSource_, streamLimits(options)),
      destination(*ownDestination_),
      ticker(observer),
      observer_(&observer) {
    session_.emplace(destination);
}

}  // namespace conversion
