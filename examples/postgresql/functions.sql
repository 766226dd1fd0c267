-- Two functions of SQL Server that the till's fixed queries call, for an
-- accounting database on PostgreSQL (13 or later). Run once in that
-- database, as its owner:
--
--     psql -d <accounting database> -f functions.sql
--
-- isnull(a, b): a, or b when a is Null. The import of the tax codes, the
-- tax-code window's import and the fetch of one product call it.
CREATE OR REPLACE FUNCTION isnull(anycompatible, anycompatible) RETURNS anycompatible
    LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';

-- db_name(): the name of the database. The day-end frames its voucher file
-- for the company this names, F0012 being company 12; a name without such
-- a number gives no frame. A database named otherwise can return its
-- company's name instead, 'F0012' in place of current_database()::text.
CREATE OR REPLACE FUNCTION db_name() RETURNS text
    LANGUAGE sql STABLE AS 'SELECT current_database()::text';
