#pragma once

// What the local SQL translator must know of the engine it writes for. Each
// backend describes its own; the translator asks these questions and never
// which engine it is.
struct TSqlDialect
{
    // Columns hold values of any type: a Sum goes through ard_sum, which
    // refuses a stored text instead of counting it as 0, and a statement
    // has a normalized form for the kept-results cache.
    bool untypedColumns = true;
    // The engine sorts nulls first when ascending and hands out a GROUP BY's
    // groups in the order of their keys. Where it does not, every ORDER BY
    // term says where its nulls go and a GROUP BY with no ORDER BY gets one,
    // so that both engines give rows in the same order.
    bool ordersLikeKeys = true;
};

// The error text ard_sum stops with starts with this; the engine then finds
// the record that holds the value to name it.
inline constexpr char BadAmountMarker[] = "ard_sum: not an amount: ";
