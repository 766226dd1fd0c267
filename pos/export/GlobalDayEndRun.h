#pragma once

namespace br {

struct DayEndInput;

// The GLOBAL day-end run on the dialog's dates and boxes:
//
// - with "Ny kopi av tidligere oppgjør" ticked, the day-end report of every
//   sale of the days to the screen, and nothing else;
// - otherwise the first question, the sales check, and the unsettled
//   completed and credit sales of the days (loans and goods received stay
//   unsettled). With the voucher box ticked the voucher file's work copy
//   (its name with ".tmp") starts empty or, when the operator keeps the
//   existing file, with its content, and takes the run's voucher lines,
//   all read in one snapshot; an empty VoucherFileName is refused. What
//   the vouchers leave out, and the money on sales the run does not take
//   (moneyOnSalesNotTaken), is named in one question before anything is
//   written; No stops the run with nothing changed. The report, when ticked. With the voucher or the statistics box ticked, the
//   final question: Yes marks the sales (voucher box), advances
//   Options.NextDayEndNo (never NextVoucherNo) and puts the work copy over
//   the voucher file when the run wrote a voucher line, then starts
//   Options.DayEndCmd; No changes nothing and removes the work copy.
//
// No transaction is open while the run asks or prints; the settlement is
// one short write transaction after the final answer, which checks that
// the sales and the counter still stand as read. Any failure before it
// commits ends the run with nothing changed, the work copy removed and the
// voucher file whole, and shows the failure's number and text.
//
// The work copy is recorded before it is made and recorded for delivery in
// the settlement's commit, then renamed over the voucher file: a run stopped
// at any moment leaves either its sales settled with the file delivered or
// to deliver, or nothing but a work copy its record names; the next start
// or run finishes either (PendingDayEndFiles.h).
void RunGlobalDayEnd(const DayEndInput &input);

} // namespace br
