import { render } from 'preact';
import { App } from './App';
import { keepPageInPlace } from './pageInPlace';
import './styles.css';

keepPageInPlace();
render(<App />, document.getElementById('root') as HTMLElement);
