-- Rows the program reads before any organiser has done anything: server
-- parameters and the currencies of the payment window.

INSERT INTO params (id, boolparam, intparam, doubleparam, strparam) VALUES
  (4,  FALSE, 5,  0, ''),                                  -- smallest payment
  (5,  FALSE, 0,  0, 'https://tessarin.example/'),         -- web site
  (6,  FALSE, 0,  0, 'https://video.example/tessarin'),    -- video channel
  (7,  FALSE, 0,  0, '+994 00 000 00 00'),                 -- messenger contact
  (11, FALSE, 1,  0, ''),                                  -- payment multiplier
  (12, FALSE, 1,  0, ''),                                  -- payment divider
  (13, FALSE, 10, 0, '');                                  -- starting balance

INSERT INTO valutes (code, orginal, value) VALUES
  ('AZN', 'Manat', 1),
  ('USD', 'US Dollar', 0.5882),
  ('RUB', 'Рубль', 52.5),
  ('TRY', 'Türk lirası', 19.1);
