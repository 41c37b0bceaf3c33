// The six-language walk (see languages.mjs), its languages written in Han: Chinese, Traditional Chinese
// and Japanese. The other three are in languages-other.e2e.mjs, so that two workers share the walk.

import { testLanguages } from './languages.mjs';

testLanguages(['zh', 'zh-TW', 'ja']);
