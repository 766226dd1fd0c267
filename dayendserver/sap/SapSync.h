#pragma once

namespace br {

// Sends the till's new and changed customers and products to the company
// (four passes) and clears the Status of each row the company accepts.
void SynchronizeWithSAP();

} // namespace br
