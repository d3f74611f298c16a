#pragma once

#include "crossing/CrossingProtocol.h"

// The protocol of a crossing test as a PDF in Russian, for the customer to sign: the site,
// the detector with its settings digest, the test person and the weather, the plan, the
// statistics with the confidence bound, the smallest margin per point along the section, every
// crossing in a table and as a small plot of its signal, remarks and the signature lines.
namespace protocolpdf {

// False with the Russian reason when the file could not be written; the file is written as a
// whole or not at all.
bool Write(const CrossingProtocolData& data, QString* reason);

} // namespace protocolpdf
