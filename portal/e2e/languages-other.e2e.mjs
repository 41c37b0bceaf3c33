// The six-language walk (see languages.mjs) in Korean, Spanish and English; the languages written in Han
// are in languages-han.e2e.mjs.

import { testLanguages } from './languages.mjs';

testLanguages(['ko', 'es', 'en']);
