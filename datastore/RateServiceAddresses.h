#pragma once
// The built-in addresses of the two official rate services. The settings
// row's "BankScript" is reset to the chosen source's address on every save;
// users never edit them (tests inject their own through the downloader).
namespace datastore {

inline constexpr const char *CentralBankRatesAddress = "https://www.cbr.ru/scripts/XML_daily.asp";
inline constexpr const char *NationalBankRatesAddress =
    "https://www.bnm.md/en/official_exchange_rates?get_xml=1";

} // namespace datastore
