#pragma once

// Stands for a header of another library's folder.
struct FrmMainStandIn
{
};
